#include "app/document_job.hpp"

#include <mutex>

#include "app/page_scripts.hpp"

namespace velno {

bool refuse_while_document_job(HandlerContext& ctx) {
  if (!document_job_busy(ctx)) return false;
  ctx.main_webview.evaluate_script(alert_script("ui.document_busy_try_again"));
  return true;
}

bool refuse_while_recognising(HandlerContext& ctx) {
  if (!ctx.ocr_running->load()) return false;
  ctx.main_webview.evaluate_script(alert_script("ui.recognition_running"));
  return true;
}

void handle_document_job_done(HandlerContext& ctx, ev::DocumentJobDone event) {
  ctx.document_job_running = false;
  const bool same_document = event.open_generation == ctx.open_generation->load();
  bool current = same_document;
  if (current) {
    std::lock_guard lock(ctx.document->mutex);
    current = ctx.document->edits == event.document_edits;
  }
  if (event.finish) (*event.finish)(ctx, current);
  // Another document opened meanwhile was opened after the question that
  // counted this job as unsaved work: nothing is left to tell about it.
  if (!current && same_document && event.succeeded) {
    if (const auto key = stale_outcome_key(event.kind)) ctx.main_webview.evaluate_script(alert_script(*key));
  }
  // After what the job showed: an alert first, and the overlay stays if a reload took it over.
  ctx.main_webview.evaluate_script(document_busy_script(false));
  if (ctx.ocr_done_waiting) {
    ctx.proxies[0].send(std::move(*ctx.ocr_done_waiting));
    ctx.ocr_done_waiting.reset();
  }
}

}  // namespace velno
