#pragma once
// Where load_pdfium_bindings looks for a PDFium library, as pure logic over
// folders and names so it can be checked without loading anything.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/message.hpp"
#include "engine/pdfium_load_error.hpp"

namespace velno {

// The file name PDFium's shared library has on this platform.
inline constexpr std::string_view pdfium_library_name = "libpdfium.so";

// A folder name read as a dotted version ("120.0.2210.91"): every part a
// decimal number that fits 32 bits, an optional leading '+', nothing else.
std::optional<std::vector<std::uint32_t>> parse_dotted_version(std::string_view name);

// Part by part as numbers; when one is a prefix of the other the longer is greater.
bool version_less(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// Scans `folder` for version-named subfolders holding the library and appends
// the library of the greatest version to `candidates` (at most one path). A
// subfolder whose name is not a version spoils the whole folder.
void find_edge_pdfium_dll(const std::filesystem::path& folder,
                          std::vector<std::string>& candidates);

// What the search reads from the process.
struct PdfiumSearchInputs {
  std::optional<std::string> velno_pdfium_dll;  // the VELNO_PDFIUM_DLL variable
  std::filesystem::path executable_folder;
};

PdfiumSearchInputs current_pdfium_search_inputs();

// The ordered, duplicate-free candidate list. VELNO_PDFIUM_DLL, when it names
// a regular file, comes first, made absolute against the current folder.
std::vector<std::string> pdfium_candidates(const PdfiumSearchInputs& inputs);

// Drops every path equal, byte for byte, to an earlier one.
void remove_duplicate_candidates(std::vector<std::string>& candidates);

// The message when every way to load the library failed: why the carried
// copy could not be used, then each path tried when there are any, then what
// to do about it (run the set-up, or point VELNO_PDFIUM_DLL at a library).
// Why each path failed and the carried copy's own words are details.
struct TriedPdfium {
  std::string path;
  std::string reason;
};
Message pdfium_failure_message(const PdfiumLoadError& carried, const std::vector<TriedPdfium>& tried);

}  // namespace velno
