#pragma once
// Answers a velno:// request of the browser with the page server: WebKit's
// request becomes the page server's Request, and its Response goes back with
// status, headers in order and body.
#include <webkit2/webkit2.h>

#include "app/document_state.hpp"

namespace velno::platform {

void answer_scheme_request(WebKitURISchemeRequest* request, DocumentState& document);

}  // namespace velno::platform
