#include "app/open_document.hpp"

#include <mutex>
#include <system_error>

#include "app/document_job.hpp"
#include "app/menu_model.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/protocol/document_source.hpp"
#include "app/window_title.hpp"
#include "base/app_info.hpp"
#include "i18n/i18n.hpp"

namespace velno {

void open_pdf_in_main_window(std::filesystem::path path, platform::Window& main_window,
                             platform::BrowserView& main_webview,
                             std::atomic<std::uint64_t>& open_generation, const EventProxy& proxy) {
  std::string name = display_name(path);
  main_webview.evaluate_script(set_pdf_file_pending_script(name));
  main_window.set_title(document_title(name));
  const std::uint64_t generation = open_generation.fetch_add(1) + 1;
  // Queued behind everything already waiting, so the loop runs again before
  // the second stage; no thread is needed for that.
  proxy.send(ev::OpenFileDeferred{generation, std::move(path), std::move(name)});
}

void begin_document_open(DocumentState& doc, std::string name, std::filesystem::path path) {
  doc.bytes.reset();
  doc.file_identity = platform::regular_file_identity(path);
  doc.file_gone_told.reset();
  doc.name = std::move(name);
  doc.path = std::move(path);
  doc.password_required = false;
  doc.password.reset();
  doc.unsaved = false;
  doc.opening = true;
  ++doc.edits;
}

void handle_open_file_deferred(HandlerContext& ctx, ev::OpenFileDeferred event) {
  if (event.generation != ctx.open_generation->load()) return;  // a newer open owns the window
  {
    std::lock_guard lock(ctx.document->mutex);
    begin_document_open(*ctx.document, event.name, event.path);
  }
  ctx.menus.set_enabled(kSaveEncryptedSameKey, false);
  ctx.main_webview.evaluate_script(set_pdf_file_try_script(event.name, event.generation));
}

void handle_document_file_changed(HandlerContext& ctx, ev::DocumentFileChanged event) {
  std::string name;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(ctx.document->mutex);
    DocumentState& doc = *ctx.document;
    // Edited bytes are the document, whatever became of its file; a change
    // count moved on means the document was reopened or replaced since.
    if (doc.edits != event.edits || doc.bytes || !doc.path) return;
    const DocumentFileState file = document_file_state(*doc.path, doc.file_identity);
    if (file == DocumentFileState::unchanged) return;
    name = doc.name.value_or(display_name(*doc.path));
    if (file == DocumentFileState::gone) {
      if (doc.file_gone_told == doc.edits) return;
      doc.file_gone_told = doc.edits;
    } else {
      generation = ctx.open_generation->fetch_add(1) + 1;
      begin_document_open(doc, name, *doc.path);
    }
  }
  if (generation == 0) {
    ctx.main_webview.evaluate_script(alert_text_script(Message("ui.file_moved_or_deleted").with_file_name("name", name)));
    return;
  }
  ctx.menus.set_enabled(kSaveEncryptedSameKey, false);
  ctx.main_window.set_title(document_title(name));
  ctx.main_webview.evaluate_script(
      reopen_pdf_file_script(name, generation, tr_with_params("ui.file_changed_reloaded", {{"name", name}})));
}

void handle_pdf_open_failed(HandlerContext& ctx, ev::PdfOpenFailed event) {
  if (event.generation != ctx.open_generation->load()) return;  // a newer open owns the window
  {
    std::lock_guard lock(ctx.document->mutex);
    DocumentState& doc = *ctx.document;
    // Read as a PDF before: a later drawing failed, the document stays.
    if (!doc.opening) return;
    doc.bytes.reset();
    doc.name.reset();
    doc.path.reset();
    doc.password_required = false;
    doc.password.reset();
    doc.unsaved = false;
    doc.opening = false;
    ++doc.edits;
  }
  ctx.main_window.set_title(std::string(kMainWindowTitle));
  ctx.menus.set_enabled(kSaveEncryptedSameKey, false);
  ctx.main_webview.evaluate_script(no_pdf_file_script());
}

bool confirm_discard_unsaved(HandlerContext& ctx) {
  bool unsaved = false;
  {
    std::lock_guard lock(ctx.document->mutex);
    unsaved = ctx.document->unsaved;
  }
  // An edit or recognition still running is an unsaved change to come. The
  // question is asked with the lock released: the dialog runs a nested loop
  // in which the page server takes the lock.
  return !(unsaved || document_change_running(ctx)) || ctx.main_window.confirm(tr("confirm.discard_unsaved"));
}

void handle_dropped_pdf(HandlerContext& ctx, ev::OpenDroppedFile event) {
  if (!is_pdf_extension(event.path)) return;
  if (!confirm_discard_unsaved(ctx)) return;
  open_pdf_in_main_window(std::move(event.path), ctx.main_window, ctx.main_webview,
                          *ctx.open_generation, ctx.proxies[0]);
}

std::filesystem::path document_folder(const std::filesystem::path& document_path,
                                      const std::optional<std::filesystem::path>& current_dir) {
  // A bare file name has the empty parent; the root is its own parent.
  const std::filesystem::path folder = document_path.parent_path();
  if (folder.is_relative() && current_dir) return folder.empty() ? *current_dir : *current_dir / folder;
  return folder;
}

void open_current_file_folder(HandlerContext& ctx) {
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(ctx.document->mutex);
    path = ctx.document->path;
  }
  if (!path) {
    ctx.main_webview.evaluate_script(alert_script("ui.current_pdf_location_missing"));
    return;
  }
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  const std::filesystem::path folder =
      document_folder(*path, ec ? std::nullopt : std::optional(std::move(cwd)));
  if (auto opened = ctx.toolkit.open_folder(folder); !opened) {
    // The system's reason, shown as it gave it.
    ctx.main_webview.evaluate_script(
        alert_text_script(Message("rt.explorer_open_failed_detail").with_text("detail", std::move(opened.error()))));
  }
}

void mark_unsaved(HandlerContext& ctx) {
  std::lock_guard lock(ctx.document->mutex);
  ctx.document->unsaved = true;
  if (ctx.document->name) {
    ctx.main_window.set_title(unsaved_document_title(tr("title.unsaved"), *ctx.document->name));
  }
}

}  // namespace velno
