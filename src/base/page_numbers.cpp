/*
 * Builds and tidies lists of 1-based page numbers: dropping zeros, listing the pages missing from
 * a set, sorting to distinct values, and expanding spans against a page count. The loops guard the
 * 32-bit counter so that a span or limit at 4294967295 neither wraps around to 0 nor lists pages
 * past the end.
 */
#include "base/page_numbers.hpp"

#include <algorithm>
#include <limits>

namespace velno {

PageNumbers collect_nonzero_pages(std::span<const std::uint32_t> pages) {
  PageNumbers out;
  out.reserve(pages.size());
  std::ranges::copy_if(pages, std::back_inserter(out),
                       [](std::uint32_t page) { return page != 0; });
  return out;
}

PageNumbers collect_pages_not_in_set(std::uint32_t last, const std::set<std::uint32_t>& pages) {
  PageNumbers out;
  // The page != 0 test ends the loop once ++page wraps to 0, which happens only when last is
  // 4294967295.
  for (std::uint32_t page = 1; page != 0 && page <= last; ++page) {
    if (!pages.contains(page)) out.push_back(page);
  }
  return out;
}

PageNumbers distinct_pages(std::span<const std::uint32_t> pages) {
  PageNumbers out = collect_nonzero_pages(pages);
  std::ranges::sort(out);
  const auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

PageNumbers pages_in_spans(std::span<const PageSpan> spans, std::uint32_t page_count) {
  PageNumbers out;
  for (const PageSpan& span : spans) {
    for (std::uint32_t page = span.first; page <= span.last && page <= page_count; ++page) {
      out.push_back(page);
      // Stops the increment from wrapping to 0 when both span.last and page_count are 4294967295,
      // which would otherwise loop forever.
      if (page == std::numeric_limits<std::uint32_t>::max()) break;
    }
    // Example with page_count 5: span 3-9 gives 3, 4, 5, 6, and span 8-9 gives 8 alone. page_count
    // + 1 cannot wrap here, since span.last exceeds page_count.
    if (span.last > page_count) out.push_back(std::max(span.first, page_count + 1));
  }
  return out;
}

Message page_range_message(std::uint32_t page_count) {
  return Message("rt.page_range_invalid").with_number("count", page_count);
}

}  // namespace velno
