#pragma once
// Every request of the page server answered in this process, PDFium's work
// included: for velno-request, the tests and the benchmarks. The program
// itself sends the PDFium routes' work to its page helpers (page_server.hpp)
// and links none of this.
#include "app/document_state.hpp"
#include "app/protocol/document_source.hpp"
#include "base/http_message.hpp"

namespace velno {

// Answers `request` before it returns. The PDFium routes (the page count,
// one page's metrics, a page image of a given size and a page image fitted
// to the viewer) each load PDFium, open the current document and release
// both before they answer; a file no longer the document's is answered with
// document_file_answer, also when it changed while the job read it.
Response handle_protocol_request(DocumentState& state, Request request,
                                 const FileChangedNotice& file_changed = {});

}  // namespace velno
