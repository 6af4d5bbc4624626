#pragma once
// Pages copied from one document into another with what makes them work
// there: what they inherited, their links to each other and their form
// fields. Only the page helper's modules include this header.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

namespace velno {

// The media box on the document's page-tree root (null when it has none);
// to be read before anything pushes it down onto the pages.
QPDFObjectHandle root_media_box(QPDF& pdf);

// Sets everything each page inherits from the page tree (media box, crop
// box, rotation, resources) on the page itself, and returns the pages in
// page-tree order.
std::vector<QPDFObjectHandle> pages_with_inherited_attributes(QPDF& pdf);

// Copies `pages` of `source`, each already holding what it inherited, into
// `target`, in order, and returns the copies (not yet in target's page tree):
// - links and other annotations leading to a page of `pages` lead to its
//   copy, also when it comes later, their named destinations written out
//   (point_links_at_copies); the copying never goes from page to page, so
//   it needs no more stack for many linked pages than for one;
// - a page with no media box anywhere in its own file gets `media_box`
//   (unless that is null);
// - the copies' form fields and widgets join target's /AcroForm (made when
//   there is none), fields whose names clash with target's renamed and the
//   form's default resources merged, as qpdf's form helpers do it; when
//   those fail on a damaged form, the pages stay as copied, without it.
// Throws qpdf's exceptions.
std::vector<QPDFObjectHandle> copy_pages_into(QPDF& target, QPDF& source,
                                              const std::vector<QPDFObjectHandle>& pages,
                                              QPDFObjectHandle media_box);

}  // namespace velno
