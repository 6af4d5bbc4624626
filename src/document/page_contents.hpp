#pragma once
// What a page's /Contents lists. Only the modules of src/document include this header.
#include <qpdf/QPDFObjectHandle.hh>

namespace velno {

// Removes the page's empty content streams from its /Contents (the entry
// itself when its only stream is empty), so that nothing refers to a stream
// the writer would leave out. The streams themselves are left alone.
void drop_empty_contents(QPDFObjectHandle page);

}  // namespace velno
