#include "app/current_pdf.hpp"

#include <mutex>
#include <system_error>

#include "app/i18n.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document/pdf_decrypt.hpp"
#include "platform/regular_file.hpp"

namespace velno {

std::optional<CurrentPdf> read_current_pdf(DocumentState& state) {
  CurrentPdf current;
  std::optional<std::vector<std::uint8_t>> held;
  {
    std::lock_guard lock(state.mutex);
    const DocumentState& doc = state;
    held = doc.bytes;
    current.name = doc.name;
    current.path = doc.path;
    current.password = doc.password;
    current.password_required = doc.password_required;
    current.edits = doc.edits;
  }
  if (held) {
    current.bytes = std::move(*held);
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

std::optional<CurrentPdf> copy_current_pdf(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = read_current_pdf(*ctx.document);
  if (!current) ctx.main_webview.evaluate_script(alert_script("ui.open_pdf_first"));
  return current;
}

std::optional<CurrentPdf> load_current_pdf_bytes(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current || !current->password_required) return current;
  auto plain = decrypt_with_password(current->bytes, current->password);
  if (!plain) {
    ctx.main_webview.evaluate_script(alert_text_script(plain.error()));
    return std::nullopt;
  }
  current->bytes = std::move(*plain);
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
