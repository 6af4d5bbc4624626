#include "app/document_job.hpp"

#include <mutex>

#include "app/page_scripts.hpp"

namespace velno {

void handle_document_job_done(HandlerContext& ctx, ev::DocumentJobDone event) {
  ctx.document_job_running = false;
  bool current = event.open_generation == ctx.open_generation->load();
  if (current) {
    std::lock_guard lock(ctx.document->mutex);
    current = ctx.document->edits == event.document_edits;
  }
  if (event.finish) (*event.finish)(ctx, current);
  // After what the job showed: an alert first, and the overlay stays if a reload took it over.
  ctx.main_webview.evaluate_script(document_busy_script(false));
}

}  // namespace velno
