/*
 * Answers two questions about a document's pages with qpdf: which of a set of requested page
 * numbers to rotate, and the numbers of all its pages. Both load the bytes with load_qpdf and turn
 * a load failure or a qpdf exception into an error value rather than letting it escape.
 */
#include "render_helper/page_lists.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <set>

#include "render_helper/page_tree.hpp"
#include "render_helper/qpdf_bytes.hpp"

namespace velno {

std::expected<PageNumbers, std::string> pages_to_turn(std::span<const std::uint8_t> document,
                                                     const PageNumbers& pages) {
  auto loaded = load_qpdf(document);
  if (!loaded) return std::unexpected("PDFの解析に失敗しました: " + loaded.error().message);
  std::vector<QPDFObjGen> objects;
  try {
    auto listed = page_tree_objects(**loaded);
    if (!listed) return std::unexpected("PDFの解析に失敗しました: " + listed.error());
    objects = std::move(*listed);
  } catch (const std::exception& failure) {
    return std::unexpected("PDFの解析に失敗しました: " + qpdf_failure_text(failure));
  }
  // Sorting first means that, of page numbers naming the same page object, the lowest is the one
  // kept; for example {5, 2}, both sharing one object, yields {2}.
  PageNumbers sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  std::set<QPDFObjGen> seen;
  PageNumbers turned;
  for (const std::uint32_t page : sorted) {
    // Zeros and pages past the end are the rotation's to judge; a page
    // written into its node directly has no object to share.
    const bool listed = page != 0 && page <= objects.size() && objects[page - 1].getObj() != 0;
    // A listed page is kept only the first time its object is seen, so a shared page, or a number
    // asked for twice, is turned once: {3, 1, 3} gives {1, 3}.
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
    for (std::size_t page = 1; page <= count && page <= UINT32_MAX; ++page) {
      numbers.push_back(static_cast<std::uint32_t>(page));
    }
    return numbers;
  } catch (const std::exception& failure) {
    return std::unexpected(PageListError{false, qpdf_failure_text(failure), qpdf_failure_reason(failure)});
  }
}

}  // namespace velno
