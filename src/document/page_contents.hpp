#pragma once
// What a page's /Contents lists. Only the page helper's modules include this header.
#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

namespace velno {

// Removes each page's empty content streams from its /Contents (the entry
// itself when its only stream is empty), so that nothing refers to a stream
// the writer would leave out. The streams themselves are left alone; a
// stream that many pages share is read once.
void drop_empty_contents(const std::vector<QPDFObjectHandle>& pages);

}  // namespace velno
