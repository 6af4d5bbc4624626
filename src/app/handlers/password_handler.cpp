#include "app/handlers/password_handler.hpp"

#include <mutex>

#include "app/atomic_file.hpp"
#include "app/blank_text.hpp"
#include "app/current_pdf.hpp"
#include "app/menu_model.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/window_title.hpp"
#include "document/pdf_encrypt.hpp"

namespace velno {

void handle_pdf_password(HandlerContext& ctx, ev::PdfPassword event) {
  if (is_blank(event.password)) return;
  {
    // Not tried here: the page's next request opens the document with it.
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->password = event.password;
    ctx.document->password_required = true;
  }
  ctx.main_webview.evaluate_script(set_cached_pdf_password_script(event.password));
}

void handle_save_encrypted(HandlerContext& ctx, ev::SaveEncrypted event) {
  // The document as held: protected bytes stay protected until they are
  // protected again with the new password.
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return;
  const std::string name = current->name.value_or("selected.pdf");
  const std::string& new_password = event.password;
  std::optional<std::string> current_password;
  if (current->password_required) {
    current_password = event.same_path ? std::optional(event.password) : current->password;
    if (!current_password || is_blank(*current_password)) {
      ctx.main_webview.evaluate_script(alert_script("ui.need_password_for_encrypted_save"));
      return;
    }
  }
  std::optional<std::filesystem::path> target;
  if (event.same_path) {
    target = current->path;
    if (!target) {
      ctx.main_webview.evaluate_script(alert_script("ui.need_original_path_for_same_password"));
      return;
    }
  } else {
    target = ctx.main_window.choose_pdf_save_path(save_start_folder(current->path), name);
    if (!target) return;
  }
  auto protected_bytes = encrypt_with_password(current->bytes, current_password, new_password);
  if (!protected_bytes) {
    ctx.main_webview.evaluate_script(alert_text_script(protected_bytes.error()));
    return;
  }
  if (auto written = replace_file(*target, *protected_bytes); !written) {
    ctx.main_webview.evaluate_script(alert_text_script("保存に失敗しました: " + written.error()));
    return;
  }
  const std::string new_name = target->has_filename() ? display_name(*target) : name;
  {
    std::lock_guard lock(ctx.document->mutex);
    DocumentState& doc = *ctx.document;
    doc.bytes = std::move(*protected_bytes);
    doc.password_required = true;
    doc.password = new_password;
    ++doc.edits;
    if (!event.same_path) {
      doc.path = *target;
      doc.name = new_name;
      doc.unsaved = false;
    }
  }
  ctx.menus.set_enabled(kSaveEncryptedSameKey, true);
  if (event.same_path) return;  // the unsaved mark and the title stay as they were
  ctx.main_window.set_title(document_title(new_name));
  ctx.main_webview.evaluate_script(set_pdf_file_and_password_script(new_name, new_password));
}

}  // namespace velno
