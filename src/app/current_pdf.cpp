#include "app/current_pdf.hpp"

#include <mutex>
#include <system_error>

#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "i18n/i18n.hpp"
#include "platform/regular_file.hpp"

namespace velno {

namespace {

HeldDocument copy_fields(DocumentState& state) {
  HeldDocument held;
  std::lock_guard lock(state.mutex);
  const DocumentState& doc = state;
  // A file still being opened, or one that did not open, is no document.
  if (!holds_document(doc)) return held;
  held.bytes = doc.bytes;
  held.name = doc.name;
  held.path = doc.path;
  held.password = doc.password;
  held.password_required = doc.password_required;
  held.version.edits = doc.edits;
  held.page_count = known_page_count(doc);
  return held;
}

// The held bytes, else the file read whole; none without either.
std::optional<CurrentPdf> with_bytes(HeldDocument held) {
  CurrentPdf current;
  current.name = std::move(held.name);
  current.path = std::move(held.path);
  current.password = std::move(held.password);
  current.password_required = held.password_required;
  current.edits = held.version.edits;
  if (held.bytes) {
    current.bytes = std::move(*held.bytes);
  } else if (current.path) {
    // Read without the lock: the page server takes it for every request.
    auto read = platform::read_regular_file(*current.path);
    if (!read) return std::nullopt;
    current.bytes = std::move(*read);
  } else {
    return std::nullopt;
  }
  return current;
}

}  // namespace

std::string_view missing_document_key(DocumentState& state) {
  std::lock_guard lock(state.mutex);
  return missing_document_key(static_cast<const DocumentState&>(state));
}

std::optional<CurrentPdf> read_current_pdf(DocumentState& state) { return with_bytes(copy_fields(state)); }

std::optional<HeldDocument> hold_current_document(HandlerContext& ctx) {
  HeldDocument held = copy_fields(*ctx.document);
  held.version.open_generation = ctx.open_generation->load();
  if (!held.bytes && !held.path) {
    ctx.main_webview.evaluate_script(alert_script(missing_document_key(*ctx.document)));
    return std::nullopt;
  }
  return held;
}

std::expected<CurrentPdf, std::string> read_held_document(HeldDocument held, bool unprotect) {
  std::optional<CurrentPdf> current = with_bytes(std::move(held));
  if (!current) return std::unexpected(tr("ui.open_pdf_first"));
  if (!unprotect) return std::move(*current);
  auto plain = open_for_page_edit(std::move(current->bytes), current->password);
  if (!plain) return std::unexpected(std::move(plain.error()));
  current->bytes = std::move(plain->bytes);
  current->protection_removed = plain->protection != nullptr;
  return std::move(*current);
}

std::optional<CurrentPdf> copy_current_pdf(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = read_current_pdf(*ctx.document);
  if (!current) ctx.main_webview.evaluate_script(alert_script(missing_document_key(*ctx.document)));
  return current;
}

std::optional<EditableCurrentPdf> editable_current_pdf(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return std::nullopt;
  auto opened = open_for_page_edit(std::move(current->bytes), current->password);
  if (!opened) {
    ctx.main_webview.evaluate_script(alert_text_script(opened.error()));
    return std::nullopt;
  }
  current->bytes.clear();
  return EditableCurrentPdf{std::move(*current), std::move(*opened)};
}

std::optional<CurrentPdf> load_current_pdf_bytes(HandlerContext& ctx) {
  std::optional<EditableCurrentPdf> opened = editable_current_pdf(ctx);
  if (!opened) return std::nullopt;
  CurrentPdf current = std::move(opened->current);
  current.bytes = std::move(opened->document.bytes);
  current.protection_removed = opened->document.protection != nullptr;
  return current;
}

std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& document_path) {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  std::optional<std::filesystem::path> current_dir;
  if (!error) current_dir = std::move(cwd);
  std::filesystem::path folder;
  if (document_path && document_path->has_filename()) {
    folder = document_folder(*document_path, current_dir);
  }
  if (folder.empty()) folder = current_dir.value_or(".");
  return folder;
}

}  // namespace velno
