/*
 * Parses velno-doc page lists. The text is split at commas, each trimmed item is split at its
 * first dash, and each side goes through the private parse_page_number, whose error quotes the
 * whole item. numbers() then expands a parsed list for a page count.
 */
#include "harness/page_list.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velno::doc {
namespace {

// Only the space character is trimmed; a tab stays in the text and then fails as not a page
// number.
std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::expected<std::uint32_t, std::string> parse_page_number(std::string_view text, std::string_view item) {
  text = trim_spaces(text);
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The order of checks matters. Text that from_chars cannot read or only partly reads is "not a
  // page number", an overlong digit run is "too large", and only a readable 0 is "numbered from
  // 1". "+2" fails the first check because from_chars reads no sign.
  if (text.empty() || stop != end || error == std::errc::invalid_argument) {
    return std::unexpected("not a page number or range: " + quoted(item));
  }
  if (error == std::errc::result_out_of_range) return std::unexpected("page number too large: " + quoted(item));
  if (value == 0) return std::unexpected("pages are numbered from 1: " + quoted(item));
  return value;
}

std::expected<PageSpan, std::string> parse_item(std::string_view item) {
  const std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    auto page = parse_page_number(item, item);
    if (!page) return std::unexpected(std::move(page.error()));
    return PageSpan{*page, *page};
  }
  auto first = parse_page_number(item.substr(0, dash), item);
  if (!first) return std::unexpected(std::move(first.error()));
  auto last = parse_page_number(item.substr(dash + 1), item);
  if (!last) return std::unexpected(std::move(last.error()));
  if (*last < *first) return std::unexpected("range runs backwards: " + quoted(item));
  return PageSpan{*first, *last};
}

}  // namespace

std::vector<std::uint32_t> PageList::numbers(std::uint32_t page_count) const {
  if (!all) return pages_in_spans(spans, page_count);
  std::vector<std::uint32_t> out;
  // The page != 0 test ends the loop if ++page wraps around, which happens when page_count is the
  // largest uint32_t.
  for (std::uint32_t page = 1; page <= page_count && page != 0; ++page) out.push_back(page);
  return out;
}

std::expected<PageList, std::string> parse_page_list(std::string_view text) {
  // "all" is matched exactly, so "ALL" goes on to fail as an item.
  if (trim_spaces(text) == "all") return PageList{true, {}};
  if (trim_spaces(text).empty()) return std::unexpected("no pages given");
  PageList list;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    // An empty item, from ",," or a trailing comma, fails as not a page number quoting "".
    const std::string_view item = text.substr(from, comma == std::string_view::npos ? text.npos : comma - from);
    auto span = parse_item(trim_spaces(item));
    if (!span) return std::unexpected(std::move(span.error()));
    list.spans.push_back(*span);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return list;
}

std::expected<std::uint32_t, std::string> parse_page_number(std::string_view text) {
  return parse_page_number(text, text);
}

}  // namespace velno::doc
