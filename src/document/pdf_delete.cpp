/*
 * Deletes pages by mode through extract_chosen_pages, whose callback sees the page count, rejects
 * a mode that removes nothing or everything, and returns the pages to keep.
 */
#include "document/pdf_delete.hpp"

#include <algorithm>

#include "document/pdf_extract.hpp"

namespace velno {

PageNumbers collect_range_except(std::uint32_t first, std::uint32_t last, std::uint32_t except) {
  PageNumbers out;
  if (first > last) return out;
  out.reserve(last - first + 1);
  // A 64-bit counter lets the loop end even when last is the largest 32-bit value; 1..5 except 3
  // gives 1, 2, 4, 5.
  for (std::uint64_t page = first; page <= last; ++page) {
    if (page != except) out.push_back(static_cast<std::uint32_t>(page));
  }
  return out;
}

std::expected<PagesDeleted, Message> delete_pages_by_mode(
    std::span<const std::uint8_t> document, std::uint32_t current_page, DeleteMode mode) {
  const std::uint32_t cur = std::max<std::uint32_t>(current_page, 1);
  std::uint32_t c = 1;
  std::size_t remaining = 0;
  // The document is read once: the pages kept follow from its page count.
  auto kept = extract_chosen_pages(
      document, [&](std::uint32_t n) -> std::expected<PageNumbers, Message> {
        // The current page clamped to the count, kept outside the callback for the new current
        // page.
        c = std::min(cur, n);
        PageNumbers keep;
        switch (mode) {
          case DeleteMode::current:
            if (n == 1) return std::unexpected(Message("rt.delete_only_page"));
            keep = collect_range_except(1, n, c);
            break;
          case DeleteMode::before_current:
            if (c == 1) return std::unexpected(Message("rt.delete_none_before"));
            keep = collect_range_except(c, n, 0);
            break;
          case DeleteMode::after_current:
            if (cur >= n) return std::unexpected(Message("rt.delete_none_after"));
            keep = collect_range_except(1, cur, 0);
            break;
        }
        remaining = keep.size();
        return keep;
      });
  if (!kept) return std::unexpected(kept.error());
  if (remaining == 0) return std::unexpected(Message("rt.delete_leaves_no_pages"));
  // Deleting the earlier pages makes the old current page first; otherwise the current number
  // stays, capped by what remains: deleting page 5 of 5 leaves 4 pages, current 4.
  const std::uint32_t new_current =
      mode == DeleteMode::before_current
          ? 1
          : std::max<std::uint32_t>(
                std::min<std::uint32_t>(static_cast<std::uint32_t>(remaining), c), 1);
  return PagesDeleted{std::move(*kept), new_current};
}

}  // namespace velno
