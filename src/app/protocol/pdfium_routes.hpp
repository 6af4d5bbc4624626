#pragma once
// The page server's PDFium routes: the page count, one page's metrics, a page
// image of a given size and a page image fitted to the viewer. Each request
// loads PDFium, opens the current document and releases both before it answers.
#include "app/document_state.hpp"
#include "app/protocol/http_message.hpp"

namespace velno {

Response serve_doc_info(DocumentState& state, const Request& request);
Response serve_page_info(DocumentState& state, const Request& request);
Response serve_page_png(DocumentState& state, const Request& request);
Response serve_page_fit_png(DocumentState& state, const Request& request);

}  // namespace velno
