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
// Where the program's own pages are served from.
inline constexpr std::string_view kOwnPageOrigin = "velno://localhost/";

// True for addresses of the program's own pages (under "velno://localhost/").
// Messages from any other page are dropped and navigation elsewhere is refused.
constexpr bool is_own_page_uri(std::string_view uri) { return uri.starts_with(kOwnPageOrigin); }

}  // namespace velno
