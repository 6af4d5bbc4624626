#pragma once
// The page labels of documents joined into one. Only the page helper's
// modules include this header.
#include <qpdf/QPDF.hh>

#include <cstddef>
#include <span>

namespace velno {

// One joined document and the number of its pages in the result.
struct LabelledPart {
  QPDF* document = nullptr;
  std::size_t pages = 0;
};

// Gives `target`, whose pages are those of `parts` in order (the first part
// may be `target` itself, read before it changes), the page labels each part
// has for its own pages, moved to where they now stand; the pages of a part
// without labels are numbered plainly, by their place in the result. When
// no part has labels, `target`'s catalog is left as it is; when a part's
// labels cannot be read, the result has none.
void set_joined_page_labels(QPDF& target, std::span<const LabelledPart> parts);

}  // namespace velno
