#pragma once
// Fixed facts about the program itself.
#include <string_view>

namespace velno {

inline constexpr std::string_view kAppName = "velnoPDF";
inline constexpr std::string_view kAppVersion = "0.6.6";
// Title of the main window (before a document name is added).
inline constexpr std::string_view kMainWindowTitle = "velnoPDF v0.6.6";
// Build number of the carried PDFium library; names its cache folder.
inline constexpr int kPdfiumBuild = 7690;

}  // namespace velno
