#include "app/pdf_paths.hpp"

#include <algorithm>

#include "base/ascii_case.hpp"
#include "base/text_encoding.hpp"

namespace velno {

bool is_pdf_extension(const std::filesystem::path& path) {
  const std::string ext = path.extension().native();
  // extension() keeps the leading dot; a name such as ".pdf" has no extension.
  if (ext.size() != 4 || ext[0] != '.') return false;
  std::string_view rest(ext);
  rest.remove_prefix(1);
  return equals_ignoring_ascii_case(rest, "pdf");
}

std::optional<std::filesystem::path> first_pdf_argument(std::span<const char* const> argv) {
  if (argv.size() < 2 || argv[1] == nullptr) return std::nullopt;
  std::filesystem::path path(argv[1]);
  if (!is_pdf_extension(path)) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> first_dropped_pdf(std::span<const std::filesystem::path> paths) {
  auto it = std::ranges::find_if(paths, [](const auto& p) { return is_pdf_extension(p); });
  if (it == paths.end()) return std::nullopt;
  return *it;
}

std::string display_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return "selected.pdf";
  // Ill-formed bytes become U+FFFD on the way through UTF-16.
  return utf16_to_utf8(utf8_to_utf16(name.native()));
}

}  // namespace velno
