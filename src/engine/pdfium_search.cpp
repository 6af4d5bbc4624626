/*
 * Builds the ordered list of PDFium library paths to try: the file VELNO_PDFIUM_DLL names, then
 * the library beside the executable, then the library in the highest version-named subfolder of
 * the executable's pdfium folder. current_pdfium_search_inputs reads the environment and the
 * program folder once, and pdfium_candidates works only on those inputs, dropping repeated paths
 * at the end. Paths that are not valid UTF-8 are left out of the list. pdfium_failure_message
 * turns the carried copy's load error and the failed attempts into one user message.
 */
#include "engine/pdfium_search.hpp"

#include <charconv>
#include <cstdlib>
#include <system_error>
#include <unordered_set>

#include "base/text_encoding.hpp"
#include "platform/known_folders.hpp"

namespace velno {
namespace {

bool names_regular_file(const std::filesystem::path& path) {
  // The error_code form turns a missing or unreadable path into false instead of an exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::optional<std::vector<std::uint32_t>> parse_dotted_version(std::string_view name) {
  std::vector<std::uint32_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    std::string_view part = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
    // Example: "120.0.2210.91" gives {120, 0, 2210, 91} and "+5" gives {5}, while "1..2", "1." and
    // "" give nothing because one part is empty.
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The digit loop has already rejected signs and letters, so this only catches a part above
    // 4294967295.
    if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool version_less(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  // Lexicographic order is exactly "part by part, and a prefix is smaller".
  return a < b;
}

void find_edge_pdfium_dll(const std::filesystem::path& folder,
                          std::vector<std::string>& candidates) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  std::optional<std::vector<std::uint32_t>> best_version;
  std::filesystem::path best;
  // An iteration error ends the scan with nothing appended, even when a version was already found.
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec) || entry_ec) continue;
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    auto version = parse_dotted_version(name);
    if (!version) return;  // a folder that is not a version spoils the scan
    const std::filesystem::path library = it->path() / pdfium_library_name;
    if (!names_regular_file(library)) continue;
    // Only a strictly greater version replaces the best, so of "1.0" and "+1.0", which parse the
    // same, the one listed first wins.
    if (!best_version || version_less(*best_version, *version)) {
      best_version = std::move(version);
      best = library;
    }
  }
  if (best_version && is_valid_utf8(best.string())) candidates.push_back(best.string());
}

PdfiumSearchInputs current_pdfium_search_inputs() {
  PdfiumSearchInputs inputs;
  if (const char* value = std::getenv("VELNO_PDFIUM_DLL")) inputs.velno_pdfium_dll = value;
  if (auto folder = platform::program_folder()) inputs.executable_folder = std::move(*folder);
  return inputs;
}

std::vector<std::string> pdfium_candidates(const PdfiumSearchInputs& inputs) {
  std::vector<std::string> candidates;
  if (inputs.velno_pdfium_dll && is_valid_utf8(*inputs.velno_pdfium_dll) &&
      !inputs.velno_pdfium_dll->empty() && names_regular_file(*inputs.velno_pdfium_dll)) {
    // By its absolute path: the loader looks a name without a slash up on
    // its search path, not in the current folder where the file was found.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(*inputs.velno_pdfium_dll, ec);
    // When the path cannot be made absolute, it is kept as given.
    candidates.push_back(ec ? *inputs.velno_pdfium_dll : absolute.string());
  }
  if (!inputs.executable_folder.empty()) {
    const auto beside = inputs.executable_folder / pdfium_library_name;
    if (names_regular_file(beside) && is_valid_utf8(beside.string())) {
      candidates.push_back(beside.string());
    }
    // Its candidate, when there is one, comes after the library beside the executable.
    find_edge_pdfium_dll(inputs.executable_folder / "pdfium", candidates);
  }
  remove_duplicate_candidates(candidates);
  return candidates;
}

void remove_duplicate_candidates(std::vector<std::string>& candidates) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> kept;
  for (auto& candidate : candidates) {
    // The first copy is kept, so a path keeps its earliest and highest-priority place: {"a", "b",
    // "a"} becomes {"a", "b"}.
    if (seen.insert(candidate).second) kept.push_back(std::move(candidate));
  }
  candidates = std::move(kept);
}

Message pdfium_failure_message(const PdfiumLoadError& carried, const std::vector<TriedPdfium>& tried) {
  const std::string words = format_pdfium_load_error(carried);
  Message why;
  switch (carried.kind) {
    case PdfiumLoadError::Kind::bind:
      why = Message("detail.pdfium_not_loaded").with_path("path", carried.first).with_detail(words);
      break;
    case PdfiumLoadError::Kind::cache_directory:
      why = Message("detail.pdfium_cache_folder").with_detail(words);
      break;
    case PdfiumLoadError::Kind::archive_extraction:
      why = Message("detail.pdfium_not_written").with_detail(words);
      break;
    // unsupported_platform and download get no key of their own; their formatted words become an
    // unexpected-error message.
    default:
      why = Message::unexpected(words);
      break;
  }
  if (tried.empty()) return Message("rt.pdfium_unavailable").with_message("detail", std::move(why));
  // The paths alone are shown; why each failed is a detail.
  std::string paths;
  std::string reasons;
  for (const TriedPdfium& one : tried) {
    if (!paths.empty()) paths += '\n';
    if (!reasons.empty()) reasons += '\n';
    // Two tried paths give "- /a\n- /b" for display and "- /a: reason\n- /b: reason" for the
    // detail.
    paths += "- " + one.path;
    reasons += "- " + one.path + ": " + one.reason;
  }
  return Message("rt.pdfium_unavailable_tried")
      .with_message("detail", std::move(why))
      .with_text("paths", std::move(paths))
      .with_detail(std::move(reasons));
}

}  // namespace velno
