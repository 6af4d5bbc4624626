#pragma once
// Rules about the PDF files the user hands the program: which command-line
// argument or dropped file is opened, and the name shown for a file.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velno {

// True when the path's extension is "pdf" ignoring ASCII case ("Report.PDF").
bool is_pdf_extension(const std::filesystem::path& path);

// The argument right after the program path, kept exactly as given, when its
// extension is "pdf"; later arguments are never looked at.
std::optional<std::filesystem::path> first_pdf_argument(std::span<const char* const> argv);

// The first of the dropped paths, in the order given, whose extension is "pdf".
std::optional<std::filesystem::path> first_dropped_pdf(std::span<const std::filesystem::path> paths);

// The final component of the path, invalid UTF-8 replaced by U+FFFD, or
// "selected.pdf" when the path has none.
std::string display_name(const std::filesystem::path& path);

}  // namespace velno
