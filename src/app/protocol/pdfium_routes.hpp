#pragma once
// The page server's PDFium routes answered in this process: the page count,
// one page's metrics, a page image of a given size and a page image fitted to
// the viewer. Each request loads PDFium, opens the current document and
// releases both before it answers.
#include "app/document_state.hpp"
#include "app/protocol/document_source.hpp"
#include "base/http_message.hpp"
#include "render_helper/page_job.hpp"

namespace velno {

// A file no longer the document's is answered with document_file_answer,
// also when it changed while the job read it.
Response serve_pdfium_route(DocumentState& state, PageRoute route, const Request& request,
                            const FileChangedNotice& file_changed = {});

// The answer of a job once it has run on the document as it was when its
// `edits` count was copied: a password problem is recorded in the document
// state before the answer goes out, and so are the page count read and a page
// answered, which shows the document was read as a PDF.
Response finish_page_job(DocumentState& state, PageJobAnswer answer, std::uint64_t edits);

}  // namespace velno
