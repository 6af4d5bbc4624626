#include "app/handlers/file_commands.hpp"

#include <mutex>

#include "app/about_info.hpp"
#include "app/current_pdf.hpp"
#include "app/document_job.hpp"
#include "app/main_window_close.hpp"
#include "app/menu_model.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/window_title.hpp"
#include "base/atomic_file.hpp"
#include "i18n/i18n.hpp"

namespace velno {
namespace {

constexpr std::string_view kDefaultName = "selected.pdf";

void alert_message(HandlerContext& ctx, const Message& message) {
  ctx.main_webview.evaluate_script(alert_text_script(message));
}

// The name a saved file is shown by: its final component, or `fallback`
// when the chosen path has none.
std::string saved_name(const std::filesystem::path& chosen, const std::string& fallback) {
  return chosen.has_filename() ? display_name(chosen) : fallback;
}

// After a save to a new place the page shows the document under its new
// name, on the page it showed.
void show_saved_as(HandlerContext& ctx, const std::string& name) {
  ctx.main_window.set_title(document_title(name));
  ctx.main_webview.evaluate_script(reload_saved_pdf_script(name));
}

// On the job's thread: the document read (read_held_document, read_held_copy)
// written to `target`; the document written. A write failure is the message
// of `failure_key`, the reason its detail.
JobOutcome<CurrentPdf> write_document(JobOutcome<CurrentPdf> current, const std::filesystem::path& target,
                                      std::string_view failure_key) {
  if (!current) return current;
  if (auto written = replace_file(target, current->bytes); !written) {
    return std::unexpected(Message(std::string(failure_key)).with_message("detail", std::move(written.error())));
  }
  return current;
}

}  // namespace

void menu_open_file(HandlerContext& ctx) {
  if (!confirm_discard_unsaved(ctx)) return;
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_to_open(tr("chooser.open"), std::nullopt);
  if (!chosen) return;
  open_pdf_in_main_window(std::move(*chosen), ctx.main_window, ctx.main_webview,
                          *ctx.open_generation, ctx.proxies[0]);
}

void menu_save(HandlerContext& ctx) {
  if (refuse_while_document_job(ctx)) return;
  // The bytes as held: a protected document is written protected.
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) return;
  const std::string name = held->name.value_or(std::string(kDefaultName));
  const DocumentVersion from = held->version;
  if (held->path) {
    const std::filesystem::path target = *held->path;
    start_document_job(
        ctx, DocumentJobKind::save, from,
        [held = std::move(*held), target]() mutable {
          return write_document(read_held_document(std::move(held)), target, "rt.save_overwrite_failed_detail");
        },
        [name](HandlerContext& loop, JobOutcome<CurrentPdf> written, bool current) {
          if (!written) return alert_message(loop, written.error());
          if (!current) return;
          {
            std::lock_guard lock(loop.document->mutex);
            loop.document->unsaved = false;
          }
          loop.main_window.set_title(document_title(name));
        });
    return;
  }
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_save_path(tr("chooser.save"), save_start_folder(std::nullopt), name);
  if (!chosen) return;
  start_document_job(
      ctx, DocumentJobKind::save, from,
      [held = std::move(*held), target = *chosen]() mutable {
        return write_document(read_held_document(std::move(held)), target, "rt.save_failed_detail");
      },
      [name, target = *chosen](HandlerContext& loop, JobOutcome<CurrentPdf> written,
                               bool current) {
        if (!written) return alert_message(loop, written.error());
        if (!current) return;
        const std::string new_name = saved_name(target, name);
        {
          std::lock_guard lock(loop.document->mutex);
          loop.document->path = target;
          loop.document->name = new_name;
          loop.document->unsaved = false;
          ++loop.document->edits;
        }
        show_saved_as(loop, new_name);
      });
}

void menu_save_as(HandlerContext& ctx) {
  if (refuse_while_document_job(ctx)) return;
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) return;
  const std::string name = held->name.value_or(std::string(kDefaultName));
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_save_path(tr("chooser.save"), save_start_folder(held->path), name);
  if (!chosen) return;
  const DocumentVersion from = held->version;
  const bool password_required = held->password_required;
  start_document_job(
      ctx, DocumentJobKind::save_as, from,
      [held = std::move(*held), target = *chosen, jobs = ctx.helper_jobs]() mutable {
        // A protected document is written without its protection.
        return write_document(read_held_copy(*jobs, std::move(held)), target, "rt.save_failed_detail");
      },
      [name, target = *chosen, password_required](HandlerContext& loop, JobOutcome<CurrentPdf> written,
                                                  bool current) {
        if (!written) return alert_message(loop, written.error());
        if (!current) return;
        const std::string new_name = saved_name(target, name);
        // Also a document protected by an owner password alone, which needs none to open.
        const bool was_protected = password_required || written->protection_removed;
        {
          std::lock_guard lock(loop.document->mutex);
          DocumentState& doc = *loop.document;
          doc.path = target;
          doc.name = new_name;
          doc.unsaved = false;
          ++doc.edits;
          if (was_protected) {
            // The file just written is the document now, and it needs no password.
            doc.bytes = std::move(written->bytes);
            doc.password_required = false;
            doc.password.reset();
            ++doc.protection;
          }
        }
        if (was_protected) {
          loop.menus.set_enabled(kSaveEncryptedSameKey, false);
          loop.main_webview.evaluate_script(forget_cached_pdf_password_script());
        }
        show_saved_as(loop, new_name);
      });
}

Message default_viewer_failure(std::string reason) {
  // The system's reason, shown as it gave it.
  return Message("msg.acrobat.launch_failed").with_reason(std::move(reason));
}

void menu_open_in_default_viewer(HandlerContext& ctx) {
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(ctx.document->mutex);
    path = ctx.document->path;
  }
  const bool open_document = path.has_value();
  if (!open_document) {
    path = ctx.main_window.choose_pdf_to_open(tr("chooser.open"), std::nullopt);
    if (!path) return;
  }
  // The main window loads the file from disk again: edits held only in
  // memory would be lost, so they are asked about as opening another file does.
  if (!confirm_discard_unsaved(ctx)) return;
  auto show_here = [&] {
    open_pdf_in_main_window(*path, ctx.main_window, ctx.main_webview, *ctx.open_generation,
                            ctx.proxies[0]);
  };
  // A file chosen here is shown here too; the open document is loaded again
  // only when a viewer shows it, so that both show the file as it is on disk.
  if (!open_document) show_here();
  auto launched = ctx.toolkit.open_in_default_pdf_viewer(*path);
  if (launched) {
    if (open_document) show_here();
    return;
  }
  if (launched.error().none_found) {
    ctx.main_webview.evaluate_script(alert_script("msg.acrobat.not_found"));
  } else {
    alert_message(ctx, default_viewer_failure(std::move(launched.error().message)));
  }
}

void menu_set_language(HandlerContext& ctx, std::string_view code) {
  set_language(code);
  relabel_menus(ctx.menus);
  const std::string script = locale_script();
  ctx.main_webview.evaluate_script(script);
  if (ctx.merge_webview) ctx.merge_webview->evaluate_script(script);
  if (ctx.print_webview) ctx.print_webview->evaluate_script(script);
}

void menu_theme_settings(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(show_settings_dialog_script());
}

void menu_about(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(
      show_about_dialog_script(about_info_json(about_info()), tr("ui.about_ui_init_failed")));
}

void menu_exit(HandlerContext& ctx) { close_main_window(ctx); }

}  // namespace velno
