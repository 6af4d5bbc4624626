#include "app/handlers/export_handler.hpp"

#include <utility>

#include "app/background_job.hpp"
#include "app/current_pdf.hpp"
#include "app/page_scripts.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"

namespace velno {
namespace {

void show_export_result(HandlerContext& ctx, bool ok, const Message& message,
                        bool folder_name_refused = false) {
  ctx.main_webview.evaluate_script(export_images_done_script(ok, shown_text(message), folder_name_refused));
}

// How an export ended: nothing for success, or the failure as the page is told it.
struct ExportStop {
  Message message;
  bool folder_name_refused = false;
};

}  // namespace

void handle_export_images_pick_dir(HandlerContext& ctx, std::optional<std::filesystem::path> shown) {
  std::error_code ec;
  if (shown && !std::filesystem::is_directory(*shown, ec)) shown.reset();
  const std::optional<std::filesystem::path> folder =
      ctx.main_window.choose_folder(tr("chooser.folder"), shown);
  // A name that is not UTF-8 reaches the page with U+FFFD in its place.
  ctx.main_webview.evaluate_script(set_export_images_base_dir_script(
      folder ? std::optional<std::string>(folder->string()) : std::nullopt));
}

void handle_export_images(HandlerContext& ctx, ev::ExportImages event) {
  // One export at a time: a request while one runs is dropped.
  bool idle = false;
  if (!ctx.export_running->compare_exchange_strong(idle, true)) return;
  ctx.main_window.set_enabled(false);

  // The job opens the document as held, with the password it was opened with.
  std::optional<CurrentPdf> current = read_current_pdf(*ctx.document);
  if (!current) {
    ctx.export_running->exchange(false);
    update_main_window_enabled(ctx);
    show_export_result(ctx, false, Message(std::string(missing_document_key(*ctx.document))));
    return;
  }
  start_background_job(
      ctx.proxies[0],
      // Counted among the jobs writing the user's files until its thread lets go of it.
      [jobs = ctx.helper_jobs, bytes = std::move(current->bytes), password = current->open_password(),
       request = std::move(event.request), proxy = ctx.proxies[0],
       writing = ctx.writing_jobs->enter()]() -> JobOutcome<std::optional<ExportStop>> {
        // Each page's progress goes to the page (a loop that has ended ignores it).
        auto exported = export_page_images(*jobs, bytes, password, request,
                                           [&proxy](std::uint32_t page, std::uint32_t pages) {
                                             proxy.send(ev::ExportImagesProgress{page, pages});
                                           });
        if (!exported) {
          return ExportStop{export_failure_message(exported.error()), exported.error().folder_name_refused};
        }
        return std::nullopt;
      },
      [](JobOutcome<std::optional<ExportStop>> outcome) -> UserEvent {
        if (!outcome) return ev::ExportImagesDone{JobResult{false, std::move(outcome.error())}};
        if (!*outcome) return ev::ExportImagesDone{JobResult{true, Message("rt.images_saved")}};
        ExportStop& stop = **outcome;
        return ev::ExportImagesDone{JobResult{false, std::move(stop.message)}, stop.folder_name_refused};
      },
      ctx.job_threads);
}

void handle_export_images_progress(HandlerContext& ctx, ev::ExportImagesProgress event) {
  ctx.main_webview.evaluate_script(export_images_progress_script(event.current, event.total));
}

void handle_export_images_done(HandlerContext& ctx, ev::ExportImagesDone event) {
  ctx.export_running->exchange(false);
  update_main_window_enabled(ctx);
  show_export_result(ctx, event.result.ok, event.result.message, event.folder_name_refused);
}

}  // namespace velno
