/*
 * Copies the current document out of DocumentState for commands and jobs. copy_fields holds the
 * lock only while fields are copied, and with_bytes then supplies the bytes: the held edited
 * bytes, or else the file read whole once it is confirmed to still be the file that was opened. On
 * the loop thread, hold_current_document adds the open generation and alerts the page when there
 * is no document or its file is gone or changed. read_held_document and read_held_copy run later
 * on a job's thread. read_current_pdf and copy_current_pdf do both steps at once.
 */
#include "app/current_pdf.hpp"

#include <mutex>
#include <system_error>

#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/protocol/document_source.hpp"
#include "document_requests/document_operations.hpp"
#include "i18n/i18n.hpp"
#include "platform/regular_file.hpp"

namespace velno {

namespace {

// Returns an empty HeldDocument, with neither bytes nor path, when no document is held; callers
// treat that as no document.
HeldDocument copy_fields(DocumentState& state) {
  HeldDocument held;
  std::lock_guard lock(state.mutex);
  const DocumentState& doc = state;
  // A file still being opened, or one that did not open, is no document.
  if (!holds_document(doc)) return held;
  held.bytes = doc.bytes;
  held.name = doc.name;
  held.path = doc.path;
  held.file_identity = doc.file_identity;
  held.password = doc.password;
  held.password_required = doc.password_required;
  held.version.edits = doc.edits;
  held.page_count = known_page_count(doc);
  return held;
}

// What a document whose file is no longer the one it was opened from says.
Message file_state_message(const std::optional<std::string>& name, const std::filesystem::path& path,
                           DocumentFileState state) {
  return Message(state == DocumentFileState::gone ? "ui.file_moved_or_deleted" : "ui.file_changed_on_disk")
      .with_file_name("name", name.value_or(display_name(path)));
}

// The held bytes, else the file read whole, as long as what is opened is the
// file the document was opened from; without either, why not.
std::expected<CurrentPdf, Message> with_bytes(HeldDocument held) {
  CurrentPdf current;
  current.name = std::move(held.name);
  current.path = std::move(held.path);
  current.password = std::move(held.password);
  current.password_required = held.password_required;
  current.edits = held.version.edits;
  // Held edited bytes are the document itself, so the file on disk is neither checked nor read.
  if (held.bytes) {
    current.bytes = std::move(*held.bytes);
    return current;
  }
  if (!current.path) return std::unexpected(Message("ui.open_pdf_first"));
  // Read without the lock: the page server takes it for every request.
  auto [file, state] = open_document_file(*current.path, held.file_identity);
  // The file state is checked before the missing handle, so a moved or replaced file is reported
  // as such rather than with the generic ui.open_pdf_first.
  if (state != DocumentFileState::unchanged) return std::unexpected(file_state_message(current.name, *current.path, state));
  if (!file) return std::unexpected(Message("ui.open_pdf_first"));
  auto bytes = platform::read_whole_file(*file);
  if (!bytes) return std::unexpected(Message("ui.open_pdf_first"));
  current.bytes = std::move(*bytes);
  return current;
}

}  // namespace

std::string_view missing_document_key(DocumentState& state) {
  std::lock_guard lock(state.mutex);
  // The cast selects the const overload, which takes no lock; without it this call would resolve
  // to itself.
  return missing_document_key(static_cast<const DocumentState&>(state));
}

std::optional<CurrentPdf> read_current_pdf(DocumentState& state) {
  auto current = with_bytes(copy_fields(state));
  if (!current) return std::nullopt;
  return std::move(*current);
}

std::optional<HeldDocument> hold_current_document(HandlerContext& ctx) {
  HeldDocument held = copy_fields(*ctx.document);
  // Read now so that handle_document_job_done can compare it later and notice that another file
  // was opened meanwhile.
  held.version.open_generation = ctx.open_generation->load();
  if (!held.bytes && !held.path) {
    ctx.main_webview.evaluate_script(alert_script(missing_document_key(*ctx.document)));
    return std::nullopt;
  }
  // A command works on the document shown, never on another file at its path.
  const DocumentFileState file =
      held.bytes ? DocumentFileState::unchanged : document_file_state(*held.path, held.file_identity);
  if (file == DocumentFileState::gone) {
    ctx.main_webview.evaluate_script(alert_text_script(file_state_message(held.name, *held.path, file)));
    return std::nullopt;
  }
  if (file == DocumentFileState::changed) {
    // The command does not run; the handler gets the edit count the command saw.
    handle_document_file_changed(ctx, ev::DocumentFileChanged{held.version.edits});
    return std::nullopt;
  }
  return held;
}

std::expected<CurrentPdf, Message> read_held_document(HeldDocument held) {
  return with_bytes(std::move(held));
}

std::expected<CurrentPdf, Message> read_held_copy(HelperJobs& jobs, HeldDocument held) {
  auto current = read_held_document(std::move(held));
  if (!current) return current;
  auto copy = copy_without_protection(jobs, current->bytes, current->password);
  if (!copy) return std::unexpected(std::move(copy.error()));
  // The bytes are swapped only when the copy reports protection; an unprotected document keeps its
  // own bytes, and protection_removed stays false.
  if (copy->was_protected()) {
    current->bytes = std::move(copy->bytes);
    current->protection_removed = true;
  }
  return current;
}

std::optional<CurrentPdf> copy_current_pdf(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = read_current_pdf(*ctx.document);
  if (!current) ctx.main_webview.evaluate_script(alert_script(missing_document_key(*ctx.document)));
  return current;
}

std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& document_path) {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  std::optional<std::filesystem::path> current_dir;
  if (!error) current_dir = std::move(cwd);
  std::filesystem::path folder;
  // A path with no file name (such as "docs/") is skipped, as is no path. An empty result from
  // document_folder falls back to the current folder, and then to "." when current_path failed.
  if (document_path && document_path->has_filename()) {
    folder = document_folder(*document_path, current_dir);
  }
  if (folder.empty()) folder = current_dir.value_or(".");
  return folder;
}

}  // namespace velno
