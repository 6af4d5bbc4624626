#pragma once
// Lists of 1-based page numbers, as the editing commands receive them.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace velno {

using PageNumbers = std::vector<std::uint32_t>;

// The pages without the zeros, order kept.
PageNumbers collect_nonzero_pages(std::span<const std::uint32_t> pages);

// The numbers of 1..=last that are not in `pages`, ascending.
PageNumbers collect_pages_not_in_set(std::uint32_t last, const std::set<std::uint32_t>& pages);

// The pages without the zeros, ascending, each once.
PageNumbers distinct_pages(std::span<const std::uint32_t> pages);

// "ページ範囲が不正です（1〜{n}の範囲で指定してください）" for a document of n pages.
std::string page_range_error(std::uint32_t page_count);

}  // namespace velno
