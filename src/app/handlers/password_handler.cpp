#include "app/handlers/password_handler.hpp"

#include <mutex>

#include "app/current_pdf.hpp"
#include "app/document_job.hpp"
#include "app/menu_model.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/window_title.hpp"
#include "base/atomic_file.hpp"
#include "document_requests/document_operations.hpp"
#include "i18n/i18n.hpp"

namespace velno {

void handle_pdf_password(HandlerContext& ctx, ev::PdfPassword event) {
  // Spaces are a password too; only the empty text is none.
  if (event.password.empty()) return;
  {
    // Not tried here: the page's next request opens the document with it.
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->password = event.password;
    ctx.document->password_required = true;
  }
  // The document is protected and its password known: it can be saved with it
  // (a wrong one is refused by that save, and the page asks again).
  ctx.menus.set_enabled(kSaveEncryptedSameKey, true);
  ctx.main_webview.evaluate_script(set_cached_pdf_password_script(event.password));
}

namespace {

struct EncryptedSave {
  std::filesystem::path target;
  std::string name;  // the display name when the save began
  std::string new_password;
  bool same_path = false;
  // The document needed a password: saved with the same one, its protection stays as it was.
  bool was_protected = false;
};

// On the job's thread: the document protected with the new password and
// written to the target; the protected bytes.
JobOutcome<std::vector<std::uint8_t>> write_encrypted(HelperJobs& jobs, HeldDocument held,
                                                      const EncryptedSave& save,
                                                      const std::optional<std::string>& current_password) {
  // The document as held: protected bytes stay protected until they are
  // protected again with the new password.
  auto current = read_held_document(std::move(held));
  if (!current) return std::unexpected(std::move(current.error()));
  // The same password keeps the protection as it is; a new one replaces it.
  auto protected_bytes = save.same_path ? protect_document_again(jobs, current->bytes, save.new_password)
                                        : protect_document(jobs, current->bytes, current_password,
                                                           save.new_password);
  if (!protected_bytes) return std::unexpected(std::move(protected_bytes.error()));
  if (auto written = replace_file(save.target, *protected_bytes); !written) {
    return std::unexpected(Message("rt.save_failed_detail").with_message("detail", std::move(written.error())));
  }
  return std::move(*protected_bytes);
}

// On the loop thread: the saved file becomes the document, unless the open
// document changed meanwhile; a failure is told in any case.
void finish_encrypted_save(HandlerContext& ctx, const EncryptedSave& save,
                           JobOutcome<std::vector<std::uint8_t>> written, bool current) {
  if (!written) {
    ctx.main_webview.evaluate_script(alert_text_script(written.error()));
    return;
  }
  // A late save leaves the open document as it is, with its earlier
  // protection; the job's end says so.
  if (!current) return;
  const std::string new_name = save.target.has_filename() ? display_name(save.target) : save.name;
  {
    std::lock_guard lock(ctx.document->mutex);
    DocumentState& doc = *ctx.document;
    doc.bytes = std::move(*written);
    doc.password_required = true;
    doc.password = save.new_password;
    ++doc.edits;
    if (!save.same_path || !save.was_protected) ++doc.protection;
    doc.unsaved = false;
    if (!save.same_path) {
      doc.path = save.target;
      doc.name = new_name;
    }
  }
  ctx.menus.set_enabled(kSaveEncryptedSameKey, true);
  // Either way a save: the title loses its unsaved mark.
  ctx.main_window.set_title(document_title(save.same_path ? save.name : new_name));
  if (save.same_path) {
    // The page keeps showing the document; its text layer opens it with this password.
    ctx.main_webview.evaluate_script(set_cached_pdf_password_script(save.new_password));
    return;
  }
  ctx.main_webview.evaluate_script(reload_saved_pdf_with_password_script(new_name, save.new_password));
}

}  // namespace

void handle_save_encrypted(HandlerContext& ctx, ev::SaveEncrypted event) {
  if (refuse_while_document_job(ctx)) return;
  std::optional<HeldDocument> held = hold_current_document(ctx);
  if (!held) return;
  // Saved with the password it has, a protected document keeps its pages and
  // protection; any other password save gives it a new protection, which
  // waits for a running recognition.
  if (!(event.same_path && held->password_required) && refuse_while_recognising(ctx)) return;
  EncryptedSave save{{}, held->name.value_or("selected.pdf"), std::move(event.password), event.same_path,
                     held->password_required};
  std::optional<std::string> current_password;
  if (held->password_required) {
    current_password = event.same_path ? std::optional(save.new_password) : held->password;
    if (!current_password || current_password->empty()) {
      ctx.main_webview.evaluate_script(alert_script("ui.need_password_for_encrypted_save"));
      return;
    }
  }
  if (event.same_path) {
    if (!held->path) {
      ctx.main_webview.evaluate_script(alert_script("ui.need_original_path_for_same_password"));
      return;
    }
    save.target = *held->path;
  } else {
    std::optional<std::filesystem::path> chosen =
        ctx.main_window.choose_pdf_save_path(tr("chooser.save"), save_start_folder(held->path), save.name);
    if (!chosen) return;
    save.target = std::move(*chosen);
  }
  const DocumentVersion from = held->version;
  start_document_job(
      ctx, DocumentJobKind::password_save, from,
      [held = std::move(*held), save, current_password = std::move(current_password),
       jobs = ctx.helper_jobs]() mutable {
        return write_encrypted(*jobs, std::move(held), save, current_password);
      },
      [save](HandlerContext& loop, JobOutcome<std::vector<std::uint8_t>> written, bool current) {
        finish_encrypted_save(loop, save, std::move(written), current);
      });
}

}  // namespace velno
