#pragma once
// Files the page loads from disk: the folder `assets` beside the program
// (the PDF.js scripts and character maps under assets/pdfjs/).
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/http_message.hpp"

namespace velno {

// `assets` in the folder of the running program; none when the program's
// path cannot be read.
std::optional<std::filesystem::path> asset_root();

// The Content-Type for a file name's extension (compared exactly).
std::string_view asset_content_type(const std::filesystem::path& file);

// The file at `relative_path` ("pdfjs/pdf.js"; "/" and "\" separate parts)
// below `root`: 200 with its bytes, 400 "Bad path" for a "..", a root or a
// drive part (before any file is touched), 404 "Not Found" when it cannot be read.
Response serve_asset_from(const std::optional<std::filesystem::path>& root, std::string_view relative_path);

// serve_asset_from(asset_root(), relative_path).
Response serve_asset(std::string_view relative_path);

}  // namespace velno
