/*
 * Page lists of a document for the operations that choose pages. pages_to_turn matches the
 * requested numbers against the object ids that page_tree_objects reads from the page tree.
 * document_page_numbers counts the pages qpdf's page helper finds. Both open the bytes through
 * load_qpdf and report its failures, and qpdf's exceptions, as the program's messages.
 */
#include "document/page_lists.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <set>
#include <utility>

#include "document/page_tree.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

// Gives qpdf's words, or the tree walk's, as the detail of one parse failure message.
Message parse_failure(Message reason) {
  return Message("rt.pdf_parse_failed_detail").with_message("detail", std::move(reason));
}

}  // namespace

std::expected<PageNumbers, Message> pages_to_turn(std::span<const std::uint8_t> document,
                                                     const PageNumbers& pages) {
  auto loaded = load_qpdf(document);
  if (!loaded) return std::unexpected(parse_failure(std::move(loaded.error().reason)));
  std::vector<QPDFObjGen> objects;
  try {
    auto listed = page_tree_objects(**loaded);
    if (!listed) return std::unexpected(parse_failure(too_deep_reason(std::move(listed.error()))));
    objects = std::move(*listed);
  } catch (const std::exception& failure) {
    return std::unexpected(parse_failure(qpdf_failure_reason(failure)));
  }
  // Sorting first makes the lowest number that shows an object the one kept. With pages 5, 2, 2,
  // where pages 2 and 5 share one object, the first 2 is kept and the later 2 and the 5 are
  // dropped.
  PageNumbers sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  std::set<QPDFObjGen> seen;
  PageNumbers turned;
  for (const std::uint32_t page : sorted) {
    // Zeros and pages past the end are the rotation's to judge; a page
    // written into its node directly has no object to share.
    const bool listed = page != 0 && page <= objects.size() && objects[page - 1].getObj() != 0;
    if (!listed || seen.insert(objects[page - 1]).second) turned.push_back(page);
  }
  return turned;
}

std::expected<PageNumbers, PageListError> document_page_numbers(
    std::span<const std::uint8_t> document) {
  auto loaded = load_qpdf(document);
  if (!loaded)
    return std::unexpected(PageListError{loaded.error().needs_password, loaded.error().message, loaded.error().reason});
  try {
    const std::size_t count = QPDFPageDocumentHelper(**loaded).getAllPages().size();
    PageNumbers numbers;
    numbers.reserve(count);
    // Capped so that each number fits in 32 bits.
    for (std::size_t page = 1; page <= count && page <= UINT32_MAX; ++page) {
      numbers.push_back(static_cast<std::uint32_t>(page));
    }
    return numbers;
  } catch (const std::exception& failure) {
    return std::unexpected(PageListError{false, qpdf_failure_text(failure), qpdf_failure_reason(failure)});
  }
}

}  // namespace velno
