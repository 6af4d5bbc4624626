#include "app/document_job.hpp"

#include <mutex>

namespace velno {

void handle_document_job_done(HandlerContext& ctx, ev::DocumentJobDone event) {
  ctx.document_job_running = false;
  bool current = event.open_generation == ctx.open_generation->load();
  if (current) {
    std::lock_guard lock(ctx.document->mutex);
    current = ctx.document->edits == event.document_edits;
  }
  if (event.finish) (*event.finish)(ctx, current);
}

}  // namespace velno
