/*
 * Builds the default file name for pages taken out of a document from a prefix, the source's stem,
 * a page suffix and ".pdf". Both overloads reduce their pages to a first and last page number and
 * share default_name.
 */
#include "document/extract_name.hpp"

#include <algorithm>
#include <filesystem>

namespace velno {
namespace {

std::string default_name(const std::optional<std::string>& display_name, std::string_view prefix,
                         std::string_view suffix) {
  std::string stem = std::filesystem::path(display_name.value_or("selected.pdf")).stem().string();
  // An empty stem, as from an empty display name, falls back to "selected", just as a missing
  // display name does.
  if (stem.empty()) stem = "selected";
  std::string name(prefix);
  name += stem;
  name += suffix;
  name += ".pdf";
  return name;
}

// Pages 3 to 3 give "_p3", and pages 2 to 5 give "_p2-5".
std::string span_suffix(std::uint32_t first, std::uint32_t last) {
  if (first == last) return "_p" + std::to_string(first);
  return "_p" + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::string extract_default_file_name(const std::optional<std::string>& display_name,
                                      const PageNumbers& pages, std::string_view prefix) {
  const PageNumbers listed = distinct_pages(pages);
  // An empty page list gives no suffix at all, only prefix, stem and ".pdf".
  return default_name(display_name, prefix,
                      listed.empty() ? "" : span_suffix(listed.front(), listed.back()));
}

std::string extract_default_file_name(const std::optional<std::string>& display_name,
                                      PageSpan pages, std::string_view prefix) {
  // A span starting at 0 is read from page 1, and a last page below the first is raised to it: {0,
  // 0} gives "_p1".
  const std::uint32_t first = std::max<std::uint32_t>(pages.first, 1);
  return default_name(display_name, prefix, span_suffix(first, std::max(first, pages.last)));
}

}  // namespace velno
