#include "app/current_pdf.hpp"

#include <mutex>
#include <system_error>

#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document/document_operations.hpp"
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

std::expected<CurrentPdf, std::string> read_held_document(HeldDocument held) {
  std::optional<CurrentPdf> current = with_bytes(std::move(held));
  if (!current) return std::unexpected(tr("ui.open_pdf_first"));
  return std::move(*current);
}

std::expected<CurrentPdf, std::string> read_held_copy(PdfiumJobs& jobs, HeldDocument held) {
  auto current = read_held_document(std::move(held));
  if (!current) return current;
  auto copy = copy_without_protection(jobs, current->bytes, current->password);
  if (!copy) return std::unexpected(std::move(copy.error()));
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
  if (document_path && document_path->has_filename()) {
    folder = document_folder(*document_path, current_dir);
  }
  if (folder.empty()) folder = current_dir.value_or(".");
  return folder;
}

}  // namespace velno
