#pragma once
// Document jobs: the editing commands and the saves do their document work
// (reading the file, the PDF work, writing the result) as a background job,
// while the window keeps answering. One runs at a time. The job's outcome
// comes back to the event loop, which hands it to the command's `finish`
// together with whether the open document is still the one the job began
// from: another file opened, or another change stored meanwhile, makes the
// outcome stale, and a stale outcome changes nothing in the document state.
// When the same document changed meanwhile, a stale success is told to the
// user in the words of the job's kind (document_job_kind.hpp); a failure is
// `finish`'s to tell, stale or not.
//
//   start_document_job(ctx, DocumentJobKind::rotate, held.version,
//       [held = std::move(held)]() -> JobOutcome<std::vector<std::uint8_t>> {
//         ... runs on the job's thread: no window, page or document state ...
//       },
//       [](HandlerContext& ctx, JobOutcome<std::vector<std::uint8_t>> outcome, bool current) {
//         ... runs on the loop thread ...
//       });
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "app/background_job.hpp"
#include "app/document_job_kind.hpp"
#include "app/handler_context.hpp"
#include "app/page_scripts.hpp"

namespace velno {

// The document a job began from: the open generation and the document's
// change count (DocumentState::edits) at that moment.
struct DocumentVersion {
  std::uint64_t open_generation = 0;
  std::uint64_t edits = 0;
};

// True while a document job runs.
inline bool document_job_busy(const HandlerContext& ctx) { return ctx.document_job_running; }

// True, after the page was told so, while a document job runs: a second
// command is refused in words, since the menu bar is not under the page's
// busy overlay and a dialog of the page opens above it.
bool refuse_while_document_job(HandlerContext& ctx);

// True, after the page was told so, while recognition runs: the document's
// pages and protection stay as they are until its result is in place.
// Commands that would change them call it first.
bool refuse_while_recognising(HandlerContext& ctx);

// Work is running that will change the open document: an edit job, or
// recognition. Until its outcome is in, the document counts as unsaved.
inline bool document_change_running(const HandlerContext& ctx) {
  return (ctx.document_job_running && changes_document(ctx.document_job_kind)) || ctx.ocr_running->load();
}

// Starts `work` as the document job; `finish(ctx, outcome, current)` runs on
// the loop thread once it has ended; the page's busy overlay covers it
// meanwhile. False, with nothing started, while another document job runs.
// Everything `work` needs is moved into it; it must not touch windows, pages
// or the document state. A job that writes a file is counted among the
// writing jobs (ctx.writing_jobs) until its thread has let go of its work:
// the program ends only once the file is written whole.
template <class Work, class Finish>
bool start_document_job(HandlerContext& ctx, DocumentJobKind kind, DocumentVersion from, Work work,
                        Finish finish) {
  if (ctx.document_job_running) return false;
  ctx.document_job_running = true;
  ctx.document_job_kind = kind;
  using Outcome = std::invoke_result_t<Work&>;
  auto shared_finish = std::make_shared<Finish>(std::move(finish));
  std::shared_ptr<void> writing = writes_file(kind) ? ctx.writing_jobs->enter() : nullptr;
  start_background_job(
      ctx.proxies[0], [work = std::move(work), writing = std::move(writing)]() mutable { return work(); },
      [from, kind, shared_finish](Outcome outcome) -> UserEvent {
        const bool succeeded = outcome.has_value();
        auto apply = std::make_shared<ev::DocumentJobDone::Finish>(
            [shared_finish, outcome = std::move(outcome)](HandlerContext& loop, bool current) mutable {
              (*shared_finish)(loop, std::move(outcome), current);
            });
        return ev::DocumentJobDone{from.open_generation, from.edits, std::move(apply), kind, succeeded};
      },
      ctx.job_threads);
  ctx.main_webview.evaluate_script(document_busy_script(true));
  return true;
}

// The loop's handler of a document job's end: the next job may start, the
// command's `finish` runs with whether its outcome is still current, a stale
// success of the same document is told, the busy overlay goes, and a
// recognition result that waited for the job is handled next.
void handle_document_job_done(HandlerContext& ctx, ev::DocumentJobDone event);

}  // namespace velno
