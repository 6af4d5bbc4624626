#include "app/handlers/ocr_handler.hpp"

#include <mutex>

#include "app/background_job.hpp"
#include "app/current_pdf.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "i18n/i18n.hpp"
#include "ocr/ocr_job.hpp"

namespace velno {
namespace {

// Puts the recognised document in place when the open document is still the
// one the job read, unchanged since; false when the result no longer applies.
bool store_recognised_document(HandlerContext& ctx, ev::OcrDone& event) {
  if (!event.pdf || event.open_generation != ctx.open_generation->load()) return false;
  std::lock_guard lock(ctx.document->mutex);
  DocumentState& doc = *ctx.document;
  if (doc.edits != event.document_edits) return false;
  doc.bytes = std::move(*event.pdf);
  ++doc.edits;
  return true;
}

}  // namespace

void send_ocr_progress(const EventProxy& proxy, std::uint32_t current, std::uint32_t total,
                       std::uint32_t skipped) {
  proxy.send(ev::OcrProgress{current, total, skipped});
}

void handle_ocr_start(HandlerContext& ctx, ev::OcrStart event) {
  if (ctx.ocr_running->load()) return;
  const std::uint64_t generation = ctx.open_generation->load();
  // The job reads the document without its protection; the result gets the
  // protection back as it was.
  std::optional<EditableCurrentPdf> current = editable_current_pdf(ctx);
  if (!current) {
    // After the alert: the dialog waits for no job.
    ctx.main_webview.evaluate_script(ocr_start_failed_script());
    return;
  }
  OcrJob job{std::move(current->document),
             OcrOptions{std::move(event.lang), event.deskew, event.denoise, event.contrast}};
  const std::uint64_t edits = current->current.edits;
  ctx.ocr_running->exchange(true);
  start_background_job(
      ctx.proxies[0],
      [pdfium = ctx.pdfium, job = std::move(job),
       progress = ctx.proxies[0]]() -> JobOutcome<std::vector<std::uint8_t>> {
        return run_ocr_job(*pdfium, job, [&progress](std::uint32_t current_page, std::uint32_t total,
                                            std::uint32_t skipped) {
          send_ocr_progress(progress, current_page, total, skipped);
        });
      },
      [generation, edits](JobOutcome<std::vector<std::uint8_t>> outcome) -> UserEvent {
        if (!outcome) return ev::OcrDone{false, std::move(outcome.error()), std::nullopt, generation, edits};
        return ev::OcrDone{true, "", std::move(*outcome), generation, edits};
      });
}

void handle_ocr_progress(HandlerContext& ctx, ev::OcrProgress event) {
  ctx.main_webview.evaluate_script(ocr_progress_script(event.current, event.total, event.skipped));
}

void handle_ocr_done(HandlerContext& ctx, ev::OcrDone event) {
  ctx.ocr_running->exchange(false);
  if (!event.ok && event.message == ALL_HAVE_TEXT_MARKER) {
    ctx.main_webview.evaluate_script(ocr_done_script(true, tr("ocr.all_have_text"), true));
    return;
  }
  if (!event.ok) {
    ctx.main_webview.evaluate_script(ocr_done_script(false, localize_runtime_message(event.message), false));
    return;
  }
  if (!store_recognised_document(ctx, event)) {
    ctx.main_webview.evaluate_script(ocr_done_script(false, tr("ocr.not_applied"), false));
    return;
  }
  mark_unsaved(ctx);
  ctx.main_webview.evaluate_script(reload_pdf_script());
  ctx.main_webview.evaluate_script(ocr_done_script(true, tr("ocr.done"), false));
}

}  // namespace velno
