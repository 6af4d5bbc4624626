/*
 * Turns menu commands into either a dialog script on the main page or an event sent through the
 * first proxy. The document state is read under its mutex and copied out, and the lock is released
 * before any script runs or event is sent. Commands that need a document alert with the key from
 * missing_document_key when there is none.
 */
#include "app/handlers/tool_commands.hpp"

#include <mutex>
#include <system_error>

#include "base/text_encoding.hpp"
#include "i18n/i18n.hpp"

namespace velno {

void menu_print(HandlerContext& ctx, bool color) {
  std::optional<std::string_view> missing;
  {
    std::lock_guard lock(ctx.document->mutex);
    // Whether the file still exists is the print window's concern.
    if (!holds_document(*ctx.document)) missing = missing_document_key(*ctx.document);
  }
  // The alert is shown only after the document lock is released.
  if (missing) {
    ctx.main_webview.evaluate_script(alert_script(*missing));
    return;
  }
  // The page is read atomically; 0 means none was reported and is sent as 1.
  const std::uint32_t page = ctx.current_page->load();
  ctx.proxies[0].send(ev::PrintWindowOpen{color, page == 0 ? 1 : page});
}

void menu_save_encrypted_new(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(
      prompt_save_encrypted_script(SaveEncryptedPrompt::new_password, tr("ui.ui_init_failed")));
}

void menu_save_encrypted_same(HandlerContext& ctx) {
  std::optional<std::string> password;
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(ctx.document->mutex);
    // Nothing to save while the document is still being opened.
    if (ctx.document->opening || !ctx.document->password_required) return;
    password = ctx.document->password;
    path = ctx.document->path;
  }
  // Saving over the same file needs the file's path, so without one the page only gets an alert.
  if (!path) {
    ctx.main_webview.evaluate_script(alert_script("ui.need_original_path_for_same_password"));
    return;
  }
  // A cached password goes straight into the save event and no prompt is shown; without one, the
  // page asks for it in same-path mode.
  if (password) {
    ctx.proxies[0].send(ev::SaveEncrypted{true, std::move(*password)});
    return;
  }
  ctx.main_webview.evaluate_script(
      prompt_save_encrypted_script(SaveEncryptedPrompt::same_path, tr("ui.ui_init_failed")));
}

void menu_export_images(HandlerContext& ctx, ExportImageFormat format) {
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(ctx.document->mutex);
    path = ctx.document->path;
  }
  // A bare file name has no parent folder: the page then keeps its own choice.
  if (path && path->has_parent_path()) {
    const std::string folder = path->parent_path().native();
    ctx.main_webview.evaluate_script(
        set_export_images_base_dir_script(utf16_to_utf8(utf8_to_utf16(folder))));
  }
  ctx.main_webview.evaluate_script(
      show_export_images_dialog_script(format, tr("ui.export_ui_init_failed")));
}

void menu_rotate(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(show_rotate_dialog_script(tr("ui.rotate_ui_init_failed")));
}

void menu_extract(HandlerContext& ctx) {
  ctx.main_webview.evaluate_script(show_extract_dialog_script(tr("ui.extract_ui_init_failed")));
}

void menu_ocr(HandlerContext& ctx) {
  // While a recognition runs, the command returns with no alert.
  if (ctx.ocr_running->load()) return;
  std::optional<std::string_view> missing;
  {
    std::lock_guard lock(ctx.document->mutex);
    const DocumentState& doc = *ctx.document;
    std::error_code error;
    if (!holds_document(doc)) {
      missing = missing_document_key(doc);
    } else if (!doc.bytes && !std::filesystem::exists(*doc.path, error)) {
      missing = "ui.open_pdf_first";
    }
  }
  if (missing) {
    ctx.main_webview.evaluate_script(alert_script(*missing));
    return;
  }
  // The dialog is given the current interface language.
  ctx.main_webview.evaluate_script(show_ocr_dialog_script(current_language()));
}

}  // namespace velno
