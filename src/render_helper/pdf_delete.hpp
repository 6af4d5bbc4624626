#pragma once
// Deleting the current page, the pages before it or the pages after it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "document/document_operations.hpp"
#include "document/page_numbers.hpp"

namespace velno {

// first..=last ascending, without `except`.
PageNumbers collect_range_except(std::uint32_t first, std::uint32_t last, std::uint32_t except);

// Removes the pages `mode` names from the unprotected document, with the
// current page 0 read as 1 and one past the page count as the last page. The
// remaining pages go through extract_chosen_pages, so the removed ones leave
// nothing of theirs behind and the others keep their labels, and the
// document is read once.
// Errors, in this order: "PDFの解析に失敗しました: {e}", "PDFにページがありません。",
// "1ページしかないため削除できません。", "表示中のページより前が無いため削除できません。",
// "表示中のページより後ろが無いため削除できません。", extract_chosen_pages' texts,
// "削除後のPDFにページがありません。".
std::expected<PagesDeleted, std::string> delete_pages_by_mode(
    std::span<const std::uint8_t> document, std::uint32_t current_page, DeleteMode mode);

}  // namespace velno
