#pragma once
// "/pdf": the current document's raw bytes, whole or as one byte range, from
// memory after an edit or from the file otherwise, as long as that file is
// still the one the document was opened from (else document_file_answer,
// after `file_changed`).
#include "app/document_state.hpp"
#include "app/protocol/document_source.hpp"
#include "base/http_message.hpp"

namespace velno {

Response serve_raw_document(DocumentState& state, const Request& request,
                            const FileChangedNotice& file_changed = {});

}  // namespace velno
