#include "document/pdf_delete.hpp"

#include <algorithm>

#include "document/pdf_extract.hpp"
#include "document/pdf_rotate.hpp"

namespace velno {
namespace {

std::expected<std::uint32_t, std::string> count_pages(std::span<const std::uint8_t> document) {
  auto pages = document_page_numbers(document);
  if (!pages) return std::unexpected("PDFの解析に失敗しました: " + pages.error().message);
  return static_cast<std::uint32_t>(pages->size());
}

}  // namespace

PageNumbers collect_range_except(std::uint32_t first, std::uint32_t last, std::uint32_t except) {
  PageNumbers out;
  if (first > last) return out;
  out.reserve(last - first + 1);
  for (std::uint64_t page = first; page <= last; ++page) {
    if (page != except) out.push_back(static_cast<std::uint32_t>(page));
  }
  return out;
}

std::expected<PagesDeleted, std::string> delete_pages_by_mode(
    std::span<const std::uint8_t> document, std::uint32_t current_page, DeleteMode mode) {
  auto counted = count_pages(document);
  if (!counted) return std::unexpected(counted.error());
  const std::uint32_t n = *counted;
  if (n == 0) return std::unexpected(std::string("PDFにページがありません。"));
  const std::uint32_t cur = std::max<std::uint32_t>(current_page, 1);
  const std::uint32_t c = std::min(cur, n);

  std::expected<std::vector<std::uint8_t>, std::string> kept;
  switch (mode) {
    case DeleteMode::current:
      if (n == 1) return std::unexpected(std::string("1ページしかないため削除できません。"));
      kept = extract_pages(document, collect_range_except(1, n, c));
      break;
    case DeleteMode::before_current:
      if (c == 1)
        return std::unexpected(std::string("表示中のページより前が無いため削除できません。"));
      kept = extract_pages(document, PageSpan{c, n});
      break;
    case DeleteMode::after_current:
      if (cur >= n)
        return std::unexpected(std::string("表示中のページより後ろが無いため削除できません。"));
      kept = extract_pages(document, PageSpan{1, cur});
      break;
  }
  if (!kept) return std::unexpected(kept.error());

  auto remaining = count_pages(*kept);
  if (!remaining) return std::unexpected(remaining.error());
  if (*remaining == 0) return std::unexpected(std::string("削除後のPDFにページがありません。"));
  const std::uint32_t new_current =
      mode == DeleteMode::before_current ? 1 : std::max<std::uint32_t>(std::min(*remaining, c), 1);
  return PagesDeleted{std::move(*kept), new_current};
}

std::expected<PagesDeleted, std::string> delete_pages_from(const EditableDocument& document,
                                                           std::uint32_t current_page,
                                                           DeleteMode mode) {
  auto result = delete_pages_by_mode(document.bytes, current_page, mode);
  if (!result) return result;
  auto finished = finish_page_edit(document, std::move(result->bytes));
  if (!finished) return std::unexpected(finished.error());
  return PagesDeleted{std::move(*finished), result->current_page};
}

}  // namespace velno
