#include "app/handlers/print_request_handler.hpp"

#include "app/background_job.hpp"
#include "app/current_pdf.hpp"
#include "app/handlers/print_window_handler.hpp"
#include "app/page_scripts.hpp"
#include "base/base64.hpp"
#include "i18n/i18n.hpp"
#include "print/print_job.hpp"

namespace velno {

void handle_print_request(HandlerContext& ctx, ev::Print event) {
  const PrintRequest& request = event.request;
  // Without a document this alerts, and an open print window stays open.
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return;
  if (request.from_print_window) close_print_window(ctx);
  std::optional<print::DevMode> devmode;
  if (request.devmode_b64) {
    auto decoded = base64_decode(*request.devmode_b64);
    if (!decoded) {
      ctx.main_webview.evaluate_script(
          show_print_error_script(tr("ui.print_settings_load_printer_failed")));
      return;
    }
    devmode = std::move(*decoded);
  }
  ctx.main_webview.evaluate_script(set_printing_script(true));

  // A document that needs a password prints with the one it was opened with.
  print::PrintJob job =
      print::make_print_job(request, std::move(current->bytes), current->name.value_or("velnoPDF"),
                            std::move(devmode), current->open_password());
  start_background_job(
      ctx.proxies[0],
      // Counted among the jobs a close waits for until its thread lets go of
      // it: the program ends only once the whole print is at the printer.
      [&system = ctx.toolkit.print_system(), jobs = ctx.helper_jobs, job = std::move(job),
       profiles = ctx.print_profiles,
       sending = ctx.writing_jobs->enter(RunningJobs::Kind::print)]() mutable -> JobOutcome<std::optional<int>> {
        return print::run_print_job_and_save_profiles(system, *jobs, std::move(job), *profiles);
      },
      [](JobOutcome<std::optional<int>> outcome) -> UserEvent {
        if (!outcome) return ev::PrintDone{JobResult{false, std::move(outcome.error())}};
        return ev::PrintDone{JobResult{true, {}}};
      },
      ctx.job_threads);
}

}  // namespace velno
