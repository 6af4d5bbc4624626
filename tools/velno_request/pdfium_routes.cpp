/*
 * Answers page-server requests in this process: a path that names a PDFium route runs its page job
 * here, and any other path goes to serve_page_resource. A PDFium request reads its job from the
 * request, snapshots the document source, and adds the password and language to the job. The job
 * then runs on the document's in-memory bytes or its file, and the file is checked again before
 * the answer is finished against the snapshot's edits.
 */
#include "velno_request/pdfium_routes.hpp"

#include <utility>
#include <variant>

#include "app/protocol/document_source.hpp"
#include "app/protocol/page_server.hpp"
#include "helper_client/page_routes.hpp"
#include "i18n/i18n.hpp"
#include "render_helper/page_job.hpp"

namespace velno {
namespace {

Response serve_pdfium_route(DocumentState& state, PageRoute route, const Request& request,
                            const FileChangedNotice& file_changed) {
  auto read = read_page_job(route, request);
  if (auto* refused = std::get_if<Response>(&read)) return std::move(*refused);
  PageJob& job = std::get<PageJob>(read);
  auto snapshot = snapshot_document_source(state, file_changed);
  if (auto* error = std::get_if<Response>(&snapshot)) return std::move(*error);
  DocumentSource& source = std::get<DocumentSource>(snapshot);
  job.password_required = source.password_required;
  job.password = std::move(source.password);
  job.language = current_language();
  // This check has to follow the snapshot, because password_required and the password come from
  // the document source.
  if (auto refused = refuse_without_password(job)) return std::move(*refused);

  PageJobSource from;
  // This is set only when the source is a file, and it is handed to recheck_document_file
  // afterwards; for in-memory bytes it stays empty.
  std::optional<std::filesystem::path> file;
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&source.source)) {
    from = std::span<const std::uint8_t>(*bytes);
  } else {
    file = std::get<std::filesystem::path>(source.source);
    from = *file;
  }
  PageJobAnswer answer = run_page_job(job, from);
  if (auto refused = recheck_document_file(file, source.file_identity, source.edits, file_changed)) return *refused;
  return finish_page_job(state, std::move(answer), source.edits);
}

}  // namespace

Response handle_protocol_request(DocumentState& state, Request request, const FileChangedNotice& file_changed) {
  if (const std::optional<PageRoute> route = pdfium_route(request.path)) {
    return serve_pdfium_route(state, *route, request, file_changed);
  }
  return serve_page_resource(state, request, file_changed);
}

}  // namespace velno
