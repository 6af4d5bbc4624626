#pragma once
// The page server of the velno://localhost/ scheme: the page itself, the raw
// document, page images and metrics, and the PDF.js files. It keeps nothing
// between requests; every outcome, errors included, is a response.
#include <string>

#include "app/document_state.hpp"
#include "app/protocol/http_message.hpp"

namespace velno {

Response handle_protocol_request(DocumentState& state, Request request);

// Status 500 with the message, translated when the interface is not Japanese.
Response text_error_response(std::string message);

}  // namespace velno
