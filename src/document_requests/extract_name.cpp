#include "document_requests/extract_name.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace velno {
namespace {

// The longest name, in bytes, a folder takes for a file.
constexpr std::size_t kLongestFileName = 255;

// `text` cut to at most `bytes` bytes, whole UTF-8 characters only.
std::string cut_to(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string default_name(const std::optional<std::string>& display_name, std::string_view prefix,
                         std::string_view suffix) {
  std::string stem = std::filesystem::path(display_name.value_or("selected.pdf")).stem().string();
  if (stem.empty()) stem = "selected";
  // A stem too long for the prefix and the pages beside it is cut, so that
  // the name proposed can be saved.
  const std::size_t around = prefix.size() + suffix.size() + 4;
  std::string name(prefix);
  name += cut_to(std::move(stem), kLongestFileName > around ? kLongestFileName - around : 0);
  name += suffix;
  name += ".pdf";
  return name;
}

std::string span_suffix(std::uint32_t first, std::uint32_t last) {
  if (first == last) return "_p" + std::to_string(first);
  return "_p" + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::string extract_default_file_name(const std::optional<std::string>& display_name,
                                      const PageNumbers& pages, std::string_view prefix) {
  const PageNumbers listed = distinct_pages(pages);
  return default_name(display_name, prefix,
                      listed.empty() ? "" : span_suffix(listed.front(), listed.back()));
}

std::string extract_default_file_name(const std::optional<std::string>& display_name,
                                      PageSpan pages, std::string_view prefix) {
  const std::uint32_t first = std::max<std::uint32_t>(pages.first, 1);
  return default_name(display_name, prefix, span_suffix(first, std::max(first, pages.last)));
}

}  // namespace velno
