/*
 * Ends the program from the main window. close_main_window asks about unsaved changes, saves the
 * window placement, and then either quits at once or sets ctx.closing and waits.
 * handle_writing_jobs_ended quits later, once that flag is set and no writing job is left.
 * finishing_text_key chooses the text shown while the program waits.
 */
#include "app/main_window_close.hpp"

#include <mutex>

#include "app/document_job.hpp"
#include "app/handlers/merge_handler.hpp"
#include "app/handlers/print_window_handler.hpp"
#include "app/page_scripts.hpp"
#include "app/placement_tracking.hpp"
#include "i18n/i18n.hpp"

namespace velno {

// Print jobs are checked before file jobs. One print job and two file jobs give the key that names
// both. With no print job, the general key is returned, and that includes the case where nothing
// runs at all.
std::string_view finishing_text_key(const RunningJobs& jobs) {
  const bool printing = jobs.count(RunningJobs::Kind::print) > 0;
  const bool writing = jobs.count(RunningJobs::Kind::file) > 0;
  if (printing && writing) return "ui.finishing_print_and_files_before_close";
  if (printing) return "ui.finishing_print_before_close";
  return "ui.finishing_before_close";
}

void close_main_window(HandlerContext& ctx) {
  // Already waiting for the last files: the window says so.
  if (ctx.closing) return;
  bool unsaved = false;
  {
    std::lock_guard lock(ctx.document->mutex);
    unsaved = ctx.document->unsaved;
  }
  // Asked with the lock released: the question runs a nested loop in which
  // the page server takes it.
  if ((unsaved || document_change_running(ctx)) && !ctx.main_window.confirm(tr("confirm.close_unsaved"))) return;
  {
    std::lock_guard lock(ctx.placement->mutex);
    ctx.placement->placement = placement_at_close(ctx.placement->placement, ctx.main_window.geometry());
    save_window_placement(ctx.placement->placement);
  }
  if (ctx.writing_jobs->count() == 0) {
    ctx.toolkit.quit(0);
    return;
  }
  // Setting this first makes a second close request return at the top. It also lets
  // handle_writing_jobs_ended quit once the count reaches zero.
  ctx.closing = true;
  if (ctx.print_window) close_print_window(ctx);
  if (ctx.merge_window) handle_merge_window_close(ctx);
  update_main_window_enabled(ctx);
  ctx.main_webview.evaluate_script(show_finishing_script(tr(finishing_text_key(*ctx.writing_jobs))));
}

void handle_writing_jobs_ended(HandlerContext& ctx, ev::WritingJobsEnded) {
  // Without a pending close, the last job ending leaves the program running.
  if (ctx.closing && ctx.writing_jobs->count() == 0) ctx.toolkit.quit(0);
}

}  // namespace velno
