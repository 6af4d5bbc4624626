#pragma once
// What pages taken out of a document leave behind: nothing. Only the page
// helper's modules include this header.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <span>

namespace velno {

// Forgets the `left_out` pages of `pdf`, which are no longer in its page tree
// while the `kept` ones are, so that the written file holds nothing of theirs:
// - every field widget of a left-out page leaves the form: it goes from its
//   parent's /Kids (or from /AcroForm /Fields and /CO), and so does every
//   field left with no widget and no kids, up the field tree, with its
//   value; a field with widgets on kept pages keeps those and its value;
// - the left-out pages and the annotations only they list (their widgets and
//   the fields dropped above) become null objects, so that an outline entry,
//   link, destination or structure element pointing at one keeps nothing of
//   it alive; what they used and nothing kept uses (appearance streams,
//   contents) is then no longer written.
// A page or an annotation that a kept page lists too is kept. The field tree
// is walked without recursion, each node once. Throws qpdf's exceptions.
void forget_left_out_pages(QPDF& pdf, std::span<const QPDFObjectHandle> kept,
                           std::span<const QPDFObjectHandle> left_out);

}  // namespace velno
