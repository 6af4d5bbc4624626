#pragma once
// "/pdf": the current document's raw bytes, whole or as one byte range, from
// memory after an edit or from the file otherwise.
#include "app/document_state.hpp"
#include "base/http_message.hpp"

namespace velno {

Response serve_raw_document(DocumentState& state, const Request& request);

}  // namespace velno
