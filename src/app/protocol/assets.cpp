/*
 * Serves the page's static files from the assets folder beside the program. serve_asset finds that
 * folder through program_folder, and serve_asset_from checks the request path with join_below
 * before any file is touched. It then reads the file whole and labels it with a Content-Type
 * chosen from the extension. A path with "..", a leading separator or a drive part gets 400. A
 * missing root or an unreadable file gets 404.
 */
#include "app/protocol/assets.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text_encoding.hpp"
#include "platform/known_folders.hpp"
#include "platform/regular_file.hpp"

namespace velno {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A drive prefix such as "C:" (the whole first part).
bool is_drive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// root joined with the plain parts of the request path; none for a "..", a
// leading separator (a root) or a drive.
std::optional<std::filesystem::path> join_below(const std::filesystem::path& root, std::string_view relative) {
  // A request that starts with "/" or "\" would name a root, so it is refused before the path is
  // split into parts.
  if (!relative.empty() && is_separator(relative.front())) return std::nullopt;
  std::filesystem::path file = root;
  bool first = true;
  std::size_t start = 0;
  // The loop uses <= so that the part after the last separator is visited too. For "a/b" (size 3),
  // the parts are "a" and then "b", and start ends at 4. An empty request yields one empty part
  // and returns the root itself.
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    const std::string_view part = relative.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (first && is_drive(part)) return std::nullopt;
    // Empty parts (from doubled separators) and "." add nothing to the path.
    if (!part.empty() && part != ".") file /= std::filesystem::path(std::string(part));
    first = false;
    start = end + 1;
  }
  return file;
}

}  // namespace

std::optional<std::filesystem::path> asset_root() {
  const std::optional<std::filesystem::path> folder = platform::program_folder();
  if (!folder) return std::nullopt;
  return *folder / "assets";
}

std::string_view asset_content_type(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> types{{
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
  }};
  const std::filesystem::path extension_path = file.extension();
  std::string_view extension = extension_path.native();
  if (extension.starts_with('.')) extension.remove_prefix(1);
  // An extension that is not valid UTF-8 is not compared with the table and gets the generic
  // binary type.
  if (is_valid_utf8(extension)) {
    for (const auto& [name, type] : types) {
      if (name == extension) return type;
    }
  }
  return "application/octet-stream";
}

Response serve_asset_from(const std::optional<std::filesystem::path>& root, std::string_view relative_path) {
  if (!root) return text_response(404, "Not Found");
  const std::optional<std::filesystem::path> file = join_below(*root, relative_path);
  if (!file) return text_response(400, "Bad path");
  // The whole file is loaded into memory, and any failure to read it is answered with 404 rather
  // than an error.
  auto bytes = platform::read_regular_file(*file);
  if (!bytes) return text_response(404, "Not Found");
  Response response;
  response.headers.emplace_back("Content-Type", asset_content_type(*file));
  response.headers.emplace_back("Content-Length", std::to_string(bytes->size()));
  response.body = std::move(*bytes);
  return response;
}

Response serve_asset(std::string_view relative_path) {
  return serve_asset_from(asset_root(), relative_path);
}

}  // namespace velno
