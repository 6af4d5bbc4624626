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

void write_page_choice(WireWriter& out, const ChosenPages& choice) {
  out.flag(choice.all);
  out.u32(static_cast<std::uint32_t>(choice.spans.size()));
  for (const PageSpan& span : choice.spans) {
    out.u32(span.first);
    out.u32(span.last);
  }
}

std::optional<ChosenPages> read_page_choice(WireReader& in) {
  ChosenPages choice;
  choice.all = in.flag();
  const std::uint32_t count = in.count(8);
  choice.spans.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t first = in.u32();
    const std::uint32_t last = in.u32();
    if (first == 0 || last < first) return std::nullopt;
    choice.spans.push_back({first, last});
  }
  if (!in.good()) return std::nullopt;
  return choice;
}

PageNumbers pages_in_spans(std::span<const PageSpan> spans, std::uint32_t page_count) {
  PageNumbers out;
  for (const PageSpan& span : spans) {
    for (std::uint32_t page = span.first; page <= span.last && page <= page_count; ++page) {
      out.push_back(page);
      if (page == std::numeric_limits<std::uint32_t>::max()) break;
    }
    if (span.last > page_count) out.push_back(std::max(span.first, page_count + 1));
  }
  return out;
}

Message page_range_message(std::uint32_t page_count) {
  return Message("rt.page_range_invalid").with_number("count", page_count);
}

}  // namespace velno
