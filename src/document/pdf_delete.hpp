#pragma once
// Deleting the current page, the pages before it or the pages after it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/page_numbers.hpp"
#include "helper_wire/operation_table.hpp"

namespace velno {

// first..=last ascending, without `except`.
PageNumbers collect_range_except(std::uint32_t first, std::uint32_t last, std::uint32_t except);

// Removes the pages `mode` names from the unprotected document, with the
// current page 0 read as 1 and one past the page count as the last page. The
// remaining pages go through extract_chosen_pages, so the removed ones leave
// nothing of theirs behind and the others keep their labels, and the
// document is read once.
// Errors, in this order: rt.pdf_parse_failed_detail, rt.pdf_no_pages,
// rt.delete_only_page, rt.delete_none_before, rt.delete_none_after,
// extract_chosen_pages' messages, rt.delete_leaves_no_pages.
std::expected<PagesDeleted, Message> delete_pages_by_mode(
    std::span<const std::uint8_t> document, std::uint32_t current_page, DeleteMode mode);

}  // namespace velno
