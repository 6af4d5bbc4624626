#pragma once
// Answers a velno:// request of the browser with the program's scheme
// handler: WebKit's request becomes the page server's Request, and its
// Response goes back with status, headers in order and body. The request is
// finished on the main loop's thread whenever the answer comes, so the
// loop never waits for it.
#include <webkit2/webkit2.h>

#include "platform/browser_view.hpp"

namespace velno::platform {

void answer_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& scheme);

}  // namespace velno::platform
