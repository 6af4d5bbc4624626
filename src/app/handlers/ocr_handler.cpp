#include "app/handlers/ocr_handler.hpp"

#include <mutex>

#include "app/background_job.hpp"
#include "app/current_pdf.hpp"
#include "app/document_job.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "ocr/ocr_job.hpp"

namespace velno {
namespace {

// How a recognised document fits the open one.
enum class ResultFit {
  applies,  // the document it was computed from, unchanged since
  // The same pages, but a Save As wrote the document without its protection
  // meanwhile: the result applies once it is unprotected too.
  applies_unprotected,
  stale,  // another document, other pages, or another protection
};

ResultFit result_fit(HandlerContext& ctx, const ev::OcrDone& event) {
  if (event.open_generation != ctx.open_generation->load()) return ResultFit::stale;
  std::lock_guard lock(ctx.document->mutex);
  const DocumentState& doc = *ctx.document;
  if (doc.content != event.document_content) return ResultFit::stale;
  if (doc.protection == event.document_protection) return ResultFit::applies;
  // While recognition runs, a new protection is refused (handle_save_encrypted):
  // a document without a password now was written unprotected by a Save As.
  return doc.password_required ? ResultFit::stale : ResultFit::applies_unprotected;
}

void report_done(HandlerContext& ctx, bool ok, std::string_view message) {
  ctx.ocr_running->exchange(false);
  ctx.main_webview.evaluate_script(ocr_done_script(ok, message, false));
}

// The recognised document in place of the open one, shown.
void store_recognised_document(HandlerContext& ctx, std::vector<std::uint8_t> recognised) {
  {
    std::lock_guard lock(ctx.document->mutex);
    DocumentState& doc = *ctx.document;
    doc.bytes = std::move(recognised);
    ++doc.edits;
    ++doc.content;
  }
  mark_unsaved(ctx);
  ctx.main_webview.evaluate_script(reload_pdf_script());
  report_done(ctx, true, tr("ocr.done"));
}

// The recognised document, protected as the open document was when the job
// began, has its protection taken off in a document job of its own before it
// takes the place of the open one, which has none since.
void store_unprotected(HandlerContext& ctx, ev::OcrDone event) {
  HeldDocument recognised;
  recognised.bytes = std::move(*event.pdf);
  recognised.password = std::move(event.password);
  recognised.password_required = true;
  {
    std::lock_guard lock(ctx.document->mutex);
    recognised.version.edits = ctx.document->edits;
  }
  recognised.version.open_generation = ctx.open_generation->load();
  const DocumentVersion from = recognised.version;
  start_document_job(
      ctx, DocumentJobKind::recognised_unprotect, from,
      [recognised = std::move(recognised), jobs = ctx.helper_jobs]() mutable -> JobOutcome<std::vector<std::uint8_t>> {
        auto plain = read_held_copy(*jobs, std::move(recognised));
        if (!plain) return std::unexpected(std::move(plain.error()));
        return std::move(plain->bytes);
      },
      [](HandlerContext& loop, JobOutcome<std::vector<std::uint8_t>> plain, bool current) {
        if (!plain) return report_done(loop, false, shown_text(plain.error()));
        if (!current) return report_done(loop, false, tr("ocr.not_applied"));
        store_recognised_document(loop, std::move(*plain));
      });
}

}  // namespace

void send_ocr_progress(const EventProxy& proxy, std::uint32_t current, std::uint32_t total,
                       std::uint32_t skipped) {
  proxy.send(ev::OcrProgress{current, total, skipped});
}

void handle_ocr_start(HandlerContext& ctx, ev::OcrStart event) {
  if (ctx.ocr_running->load()) return;
  // Recognition starts from the document as it is, not from one an edit or a
  // save is still working on.
  if (refuse_while_document_job(ctx)) {
    ctx.main_webview.evaluate_script(ocr_start_failed_script());
    return;
  }
  const std::uint64_t generation = ctx.open_generation->load();
  // The job reads the document without its protection; the result gets the
  // protection back as it was.
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) {
    // After the alert: the dialog waits for no job.
    ctx.main_webview.evaluate_script(ocr_start_failed_script());
    return;
  }
  std::uint64_t content = 0, protection = 0;
  {
    std::lock_guard lock(ctx.document->mutex);
    content = ctx.document->content;
    protection = ctx.document->protection;
  }
  ev::OcrDone from{false, {}, std::nullopt, generation, content, protection, held->password};
  OcrOptions options{std::move(event.lang), event.deskew, event.denoise, event.contrast};
  ctx.ocr_running->exchange(true);
  start_background_job(
      ctx.proxies[0],
      [jobs = ctx.helper_jobs, held = std::move(*held), options = std::move(options),
       progress = ctx.proxies[0]]() mutable -> JobOutcome<std::vector<std::uint8_t>> {
        auto current = read_held_document(std::move(held));
        if (!current) return std::unexpected(std::move(current.error()));
        const OcrJob job{std::move(current->bytes), std::move(current->password), std::move(options)};
        return run_ocr_job(*jobs, job, [&progress](std::uint32_t current_page, std::uint32_t total,
                                                   std::uint32_t skipped) {
          send_ocr_progress(progress, current_page, total, skipped);
        });
      },
      [from = std::move(from)](JobOutcome<std::vector<std::uint8_t>> outcome) -> UserEvent {
        ev::OcrDone done = from;
        done.ok = outcome.has_value();
        if (outcome) {
          done.pdf = std::move(*outcome);
        } else {
          done.message = std::move(outcome.error());
        }
        return done;
      });
}

void handle_ocr_progress(HandlerContext& ctx, ev::OcrProgress event) {
  ctx.main_webview.evaluate_script(ocr_progress_script(event.current, event.total, event.skipped));
}

void handle_ocr_done(HandlerContext& ctx, ev::OcrDone event) {
  // A save that is still writing finishes first: a result stored meanwhile
  // would make the save's outcome stale, while a save leaves the result fitting.
  if (document_job_busy(ctx)) {
    ctx.ocr_done_waiting = std::move(event);
    return;
  }
  if (!event.ok && event.message.key == ALL_HAVE_TEXT_MARKER) {
    ctx.ocr_running->exchange(false);
    ctx.main_webview.evaluate_script(ocr_done_script(true, tr("ocr.all_have_text"), true));
    return;
  }
  if (!event.ok) return report_done(ctx, false, shown_text(event.message));
  switch (event.pdf ? result_fit(ctx, event) : ResultFit::stale) {
    case ResultFit::applies:
      return store_recognised_document(ctx, std::move(*event.pdf));
    case ResultFit::applies_unprotected:
      return store_unprotected(ctx, std::move(event));
    case ResultFit::stale:
      return report_done(ctx, false, tr("ocr.not_applied"));
  }
}

}  // namespace velno
