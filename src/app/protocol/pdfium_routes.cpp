/*
 * Answers PDFium routes synchronously, in the calling thread. It reads the job, snapshots the
 * document, fills in the password and language, and refuses a job that needs a password it lacks.
 * It then runs the job and records the outcome in the document state through finish_page_job.
 */
#include "app/protocol/pdfium_routes.hpp"

#include <utility>
#include <variant>

#include "app/protocol/document_source.hpp"
#include "i18n/i18n.hpp"

namespace velno {

Response serve_pdfium_route(DocumentState& state, PageRoute route, const Request& request) {
  auto read = read_page_job(route, request);
  if (auto* refused = std::get_if<Response>(&read)) return std::move(*refused);
  PageJob& job = std::get<PageJob>(read);
  auto snapshot = snapshot_document_source(state);
  if (auto* error = std::get_if<Response>(&snapshot)) return std::move(*error);
  DocumentSource& source = std::get<DocumentSource>(snapshot);
  job.password_required = source.password_required;
  job.password = std::move(source.password);
  job.language = current_language();
  if (auto refused = refuse_without_password(job)) return std::move(*refused);

  PageJobSource from;
  // The span only views the bytes owned by `source`. That is enough because run_page_job finishes
  // before `source` goes out of scope.
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&source.source)) {
    from = std::span<const std::uint8_t>(*bytes);
  } else {
    from = std::get<std::filesystem::path>(source.source);
  }
  // Passing `source.edits` ties whatever the job learned to the document version the snapshot was
  // taken from.
  return finish_page_job(state, run_page_job(job, from), source.edits);
}

Response finish_page_job(DocumentState& state, PageJobAnswer answer, std::uint64_t edits) {
  if (answer.password_problem) mark_password_required(state, edits);
  if (answer.page_count != 0) record_page_count(state, edits, answer.page_count);
  if (answer.response.status == 200) mark_document_read(state, edits);
  return std::move(answer.response);
}

}  // namespace velno
