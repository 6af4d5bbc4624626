#pragma once
// Page lists on velno-doc's command line: "all", or page numbers and ranges
// separated by commas, as in "1,3-5". Pages are numbered from 1.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_numbers.hpp"

namespace velno::doc {

using PageSpan = velno::PageSpan;

struct PageList {
  bool all = false;
  std::vector<PageSpan> spans;  // in the order written; empty when `all`

  // The page numbers for a document of `page_count` pages, in the order
  // written ("all": 1 to page_count), as pages_in_spans gives them.
  std::vector<std::uint32_t> numbers(std::uint32_t page_count) const;

  bool operator==(const PageList&) const = default;
};

// The error text quotes the part that is wrong.
std::expected<PageList, std::string> parse_page_list(std::string_view text);

// One page number, as in "--current 3".
std::expected<std::uint32_t, std::string> parse_page_number(std::string_view text);

}  // namespace velno::doc
