#pragma once
// The page server of the velno://localhost/ scheme: the page itself and the
// fragments it fetches later, the raw document, page images and metrics, and
// the PDF.js files. It keeps nothing between requests; every outcome, errors
// included, is a response.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/document_state.hpp"
#include "app/protocol/document_source.hpp"
#include "app/protocol/sealed_document.hpp"
#include "base/http_message.hpp"
#include "helper_client/page_helpers.hpp"
#include "helper_client/page_routes.hpp"

namespace velno {

// Every request but the PDFium routes, answered before it returns: the page,
// its fragments, the raw document and the PDF.js files (404 for the rest).
Response serve_page_resource(DocumentState& state, const Request& request,
                             const FileChangedNotice& file_changed = {});

// The answer of a PDFium route's job once it has run on the document as it
// was when its `edits` count was copied: a password problem is recorded in the
// document state before the answer goes out, and so are the page count read
// and a page answered, which shows the document was read as a PDF.
Response finish_page_job(DocumentState& state, PageJobAnswer answer, std::uint64_t edits);

// The 500 answer of a job that a helper did not answer.
Response helper_failure_response(const HelperFailure& failure);

using ResponseSink = std::function<void(Response)>;

// The page server of the browser controls: the PDFium routes' work goes to
// the page helpers, so the caller's thread never waits for PDFium.
class PageServer {
 public:
  // `file_changed` is told (on the caller's thread or a helper's) each time
  // a request finds that the document's file is no longer the one it was
  // opened from, with the document's change count then.
  PageServer(SharedDocumentState document, std::shared_ptr<PageHelpers> helpers,
             FileChangedNotice file_changed = {});

  // Answers `request` through `answer`, exactly once: before returning when
  // no PDFium work is needed, else later, on a helper's thread, when the
  // helper's answer is in.
  void handle(Request request, ResponseSink answer);

 private:
  SharedDocumentState document_;
  std::shared_ptr<PageHelpers> helpers_;
  FileChangedNotice file_changed_;
  SealedDocumentBytes sealed_;
};

}  // namespace velno
