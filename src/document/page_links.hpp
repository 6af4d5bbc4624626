#pragma once
// Links of pages copied from one document into another, pointed at the
// copies of the pages they lead to. Only the page helper's modules
// include this header.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

namespace velno {

// `copies[i]` is the copy of `pages[i]` of `source`, its annotations in the
// order the page lists them. Every annotation of a copy whose destination
// (/Dest, or the /D of a /GoTo action in /A) leads to one of `pages` gets an
// explicit destination on that page's copy, whatever page it comes from and
// whether the destination was written out or named (the source's /Dests or
// its /Names /Dests tree). A named destination that the source does not
// define is dropped, so that the link cannot lead to whatever the target
// document names alike. A copy whose annotations are not those of its page,
// one for one, is left as it is. Reads every page once, so the work and the
// depth of the calls do not grow with the links between the pages.
// Throws qpdf's exceptions.
void point_links_at_copies(QPDF& source, const std::vector<QPDFObjectHandle>& pages,
                           const std::vector<QPDFObjectHandle>& copies);

}  // namespace velno
