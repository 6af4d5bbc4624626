#include "app/handlers/page_commands.hpp"

#include <mutex>

#include "app/current_pdf.hpp"
#include "app/i18n.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document/protected_edit.hpp"

namespace velno {
namespace {

void alert_text(HandlerContext& ctx, const std::string& text) {
  ctx.main_webview.evaluate_script(alert_message_script(localize_runtime_message(text)));
}

// The open document ready for a page edit; none after the user was told why.
std::optional<EditableDocument> editable_current_document(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return std::nullopt;
  auto editable = open_for_page_edit(std::move(current->bytes), current->password);
  if (!editable) {
    alert_text(ctx, editable.error());
    return std::nullopt;
  }
  return std::move(*editable);
}

// The edited document becomes the one held in memory, and the page shows it at `page`.
void keep_edit(HandlerContext& ctx, std::vector<std::uint8_t> bytes, std::uint32_t page) {
  {
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->bytes = std::move(bytes);
  }
  mark_unsaved(ctx);
  page = page == 0 ? 1 : page;
  ctx.current_page->store(page);
  ctx.main_webview.evaluate_script(set_current_page_and_reload_script(page));
}

}  // namespace

void menu_delete_pages(HandlerContext& ctx, DeleteMode mode) {
  std::optional<EditableDocument> document = editable_current_document(ctx);
  if (!document) return;
  auto deleted = delete_pages_from(*document, ctx.current_page->load(), mode);
  if (!deleted) {
    alert_text(ctx, deleted.error());
    return;
  }
  keep_edit(ctx, std::move(deleted->bytes), deleted->current_page);
}

}  // namespace velno
