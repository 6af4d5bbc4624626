#pragma once
// The page labels of a document made of runs of pages of others (or of its
// own): joined, extracted, shortened or with pages inserted. Only the page
// helper's modules include this header.
#include <qpdf/QPDF.hh>

#include <cstddef>
#include <span>

namespace velno {

// A run of `pages` consecutive pages of `document`, from its page `first`
// (counted from 0), as they stand in the result.
struct LabelledPart {
  QPDF* document = nullptr;
  std::size_t first = 0;
  std::size_t pages = 0;
};

// Gives `target`, whose pages are those of `parts` in order (a part may be
// of `target` itself, whose labels are read as they were before this call),
// the labels each page showed in its own document, the ranges cut where the
// runs begin; the pages of a document without labels are numbered plainly,
// by their place in the result. When no part's document has labels,
// `target`'s catalog is left as it is; when a document's labels cannot be
// read, the result has none.
void set_joined_page_labels(QPDF& target, std::span<const LabelledPart> parts);

}  // namespace velno
