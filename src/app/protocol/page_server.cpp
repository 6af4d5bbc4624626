/*
 * Answers requests on the program's scheme. Paths that are not PDFium routes are answered at once
 * by serve_page_resource. A PDFium route is parsed into a job, which gets the document snapshot,
 * its password and the current language, and then goes to the page helpers. The snapshot hands
 * held bytes over through `sealed_`. The helper's callback answers later: it first rechecks that
 * the file is still the document's, then maps a helper failure to an error, and otherwise records
 * what the job learned through finish_page_job.
 */
#include "app/protocol/page_server.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "app/protocol/assets.hpp"
#include "app/protocol/document_source.hpp"
#include "app/protocol/page_fragments.hpp"
#include "i18n/wording.hpp"
#include "app/protocol/raw_document.hpp"
#include "base/embedded.hpp"
#include "i18n/i18n.hpp"
#include "helper_client/page_routes.hpp"

VELNO_EMBEDDED(velno_index_html)

namespace velno {
namespace {

Response index_page() {
  // The page is served straight from the bytes embedded in the program, so no file read can fail
  // here.
  const std::span<const unsigned char> page = velno_embedded_velno_index_html();
  Response response;
  response.headers.emplace_back("content-type", kHtmlType);
  response.body = std::span<const std::uint8_t>(page.data(), page.size());
  return response;
}

}  // namespace

Response helper_failure_response(const HelperFailure& failure) {
  return text_error_response(helper_failure_message(failure));
}

Response serve_page_resource(DocumentState& state, const Request& request, const FileChangedNotice& file_changed) {
  const std::string_view path = request.path;
  if (path == "/" || path == "/index.html") return index_page();
  // For example, "/fragments/toolbar" is handed to serve_page_fragment as "toolbar".
  if (constexpr std::string_view kFragments = "/fragments/"; path.starts_with(kFragments)) {
    return serve_page_fragment(path.substr(kFragments.size()));
  }
  if (path == "/pdf") return serve_raw_document(state, request, file_changed);
  // The leading slash is dropped, so "/pdfjs/build/x.mjs" is looked up as the asset
  // "pdfjs/build/x.mjs".
  if (path.size() >= 7 && path.starts_with("/pdfjs/")) return serve_asset(path.substr(1));
  return text_response(404, "Not Found");
}

Response finish_page_job(DocumentState& state, PageJobAnswer answer, std::uint64_t edits) {
  // Every record carries `edits`, the change count copied with the snapshot, so each one is tied
  // to the version of the document the job actually read.
  if (answer.password_problem) mark_password_required(state, edits);
  if (answer.page_count != 0) record_page_count(state, edits, answer.page_count);
  if (answer.response.status == 200) mark_document_read(state, edits);
  return std::move(answer.response);
}

PageServer::PageServer(SharedDocumentState document, std::shared_ptr<PageHelpers> helpers,
                       FileChangedNotice file_changed)
    : document_(std::move(document)), helpers_(std::move(helpers)), file_changed_(std::move(file_changed)) {}

void PageServer::handle(Request request, ResponseSink answer) {
  const std::optional<PageRoute> route = pdfium_route(request.path);
  // Non-PDFium requests are answered synchronously, before handle returns.
  if (!route) return answer(serve_page_resource(*document_, request, file_changed_));

  auto read = read_page_job(*route, request);
  // A request that cannot be read as a job is answered with read_page_job's own response, and
  // nothing is submitted.
  if (auto* refused = std::get_if<Response>(&read)) return answer(std::move(*refused));
  PageJob& job = std::get<PageJob>(read);
  // When the document's bytes are held in memory, `sealed_` lets requests share one sealed file
  // until the bytes change, instead of copying them for each request.
  auto snapshot = snapshot_helper_document_source(*document_, sealed_, file_changed_);
  if (auto* error = std::get_if<Response>(&snapshot)) return answer(std::move(*error));
  HelperDocumentSource& source = std::get<HelperDocumentSource>(snapshot);
  job.password_required = source.password_required;
  job.password = std::move(source.password);
  job.language = current_language();
  // The password check runs only after the snapshot has filled in password_required and password,
  // because it judges the job by them.
  if (auto refused = refuse_without_password(job)) return answer(std::move(*refused));

  std::optional<std::filesystem::path> file;
  // Only a document backed by a file yields a path for the later recheck; for held bytes `file`
  // stays empty.
  if (const auto* path = std::get_if<std::filesystem::path>(&source.document)) file = *path;
  // The callback captures copies of document_, the edits count, the file identity and the notice,
  // so it still has everything it needs when it runs on a helper's thread after handle has
  // returned.
  helpers_->submit(std::move(job), std::move(source.document),
                   [document = document_, edits = source.edits, file = std::move(file),
                    identity = source.file_identity, changed = file_changed_,
                    answer = std::move(answer)](HelperOutcome outcome) {
                     // The helper read the file at the path: had another taken its place
                     // meanwhile, the answer would show it under the old one's name.
                     if (auto refused = recheck_document_file(file, identity, edits, changed)) {
                       return answer(std::move(*refused));
                     }
                     if (!outcome) return answer(helper_failure_response(outcome.error()));
                     answer(finish_page_job(*document, std::move(*outcome), edits));
                   });
}

}  // namespace velno
