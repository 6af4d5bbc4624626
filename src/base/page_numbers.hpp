#pragma once
// Lists of 1-based page numbers, as the editing commands receive them.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/message.hpp"

namespace velno {

using PageNumbers = std::vector<std::uint32_t>;

// The pages first..=last (first at least 1, first <= last), never listed one by one
// before they are known to exist.
struct PageSpan {
  std::uint32_t first = 1;
  std::uint32_t last = 1;
  bool operator==(const PageSpan&) const = default;
};

// The pages an operation works on: every page, or the pages of the spans.
struct ChosenPages {
  bool all = false;
  std::vector<PageSpan> spans;
};

// The page numbers of the spans in a document of `page_count` pages, in the
// order written. Numbers past the end are kept as the first number past it,
// once per span: the operation then refuses or skips them as it would the
// whole span, and "1-4294967295" builds no list of four billion pages.
PageNumbers pages_in_spans(std::span<const PageSpan> spans, std::uint32_t page_count);

// The pages without the zeros, order kept.
PageNumbers collect_nonzero_pages(std::span<const std::uint32_t> pages);

// The numbers of 1..=last that are not in `pages`, ascending.
PageNumbers collect_pages_not_in_set(std::uint32_t last, const std::set<std::uint32_t>& pages);

// The pages without the zeros, ascending, each once.
PageNumbers distinct_pages(std::span<const std::uint32_t> pages);

// That a page past the n pages of a document was asked for:
// rt.page_range_invalid with n as its {count}.
Message page_range_message(std::uint32_t page_count);

}  // namespace velno
