#include "app/handlers/page_commands.hpp"

#include <mutex>

#include "app/current_pdf.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document/pdf_rotate.hpp"
#include "document/protected_edit.hpp"
#include "platform/regular_file.hpp"

namespace velno {
namespace {

void alert_text(HandlerContext& ctx, const std::string& text) {
  ctx.main_webview.evaluate_script(alert_text_script(text));
}

struct EditedDocument {
  EditableDocument document;
  std::optional<std::filesystem::path> path;
};

// The open document ready for a page edit; none after the user was told why.
std::optional<EditedDocument> editable_current_document(HandlerContext& ctx) {
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return std::nullopt;
  auto editable = open_for_page_edit(std::move(current->bytes), current->password);
  if (!editable) {
    alert_text(ctx, editable.error());
    return std::nullopt;
  }
  return EditedDocument{std::move(*editable), std::move(current->path)};
}

// The edited document becomes the one held in memory, and the page shows it at `page`.
void keep_edit(HandlerContext& ctx, std::vector<std::uint8_t> bytes, std::uint32_t page) {
  {
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->bytes = std::move(bytes);
    ++ctx.document->edits;
  }
  mark_unsaved(ctx);
  page = page == 0 ? 1 : page;
  ctx.current_page->store(page);
  ctx.main_webview.evaluate_script(set_current_page_and_reload_script(page));
}

}  // namespace

void menu_insert_pages(HandlerContext& ctx, InsertAt at) {
  std::optional<EditedDocument> current = editable_current_document(ctx);
  if (!current) return;
  auto pages = document_page_numbers(current->document.bytes);
  if (!pages) {
    alert_text(ctx, "PDFの解析に失敗しました: " + pages.error().message);
    return;
  }
  if (pages->empty()) {
    ctx.main_webview.evaluate_script(alert_script("ui.pdf_no_pages"));
    return;
  }
  std::optional<std::filesystem::path> chosen =
      ctx.main_window.choose_pdf_to_open(save_start_folder(current->path));
  if (!chosen) return;
  auto inserted = platform::read_regular_file(*chosen);
  if (!inserted) {
    alert_text(ctx, "PDFの読み込みに失敗しました: " + inserted.error());
    return;
  }
  // The current page as it is now: the page may have moved on before the dialog opened.
  auto result = insert_pages_into(current->document, *inserted, at, ctx.current_page->load());
  if (!result) {
    alert_text(ctx, result.error());
    return;
  }
  keep_edit(ctx, std::move(result->bytes), result->current_page);
}

void menu_delete_pages(HandlerContext& ctx, DeleteMode mode) {
  std::optional<EditedDocument> current = editable_current_document(ctx);
  if (!current) return;
  auto deleted = delete_pages_from(current->document, ctx.current_page->load(), mode);
  if (!deleted) {
    alert_text(ctx, deleted.error());
    return;
  }
  keep_edit(ctx, std::move(deleted->bytes), deleted->current_page);
}

}  // namespace velno
