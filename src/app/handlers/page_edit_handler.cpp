#include "app/handlers/page_edit_handler.hpp"

#include <algorithm>
#include <mutex>

#include "app/atomic_file.hpp"
#include "app/current_pdf.hpp"
#include "app/i18n.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document/pdf_extract.hpp"
#include "document/pdf_rotate.hpp"

namespace velno {
namespace {

// Every page for "rotate all"; none after telling the user why.
std::optional<PageNumbers> all_pages_to_rotate(HandlerContext& ctx, const CurrentPdf& current) {
  auto pages = pages_to_rotate_all(current.bytes,
                                   current.password_required
                                       ? std::optional(current.password.value_or(std::string()))
                                       : std::nullopt);
  if (!pages) {
    ctx.main_webview.evaluate_script(alert_script("ui.page_info_failed"));
    return std::nullopt;
  }
  return std::move(*pages);
}

// The rotation and its effects; false after the failure was alerted.
bool rotate_current_document(HandlerContext& ctx, const ev::Rotate& event) {
  std::optional<CurrentPdf> current = copy_current_pdf(ctx);
  if (!current) return false;
  const std::string name = current->name.value_or("selected.pdf");
  std::optional<PageNumbers> pages =
      event.all_pages ? all_pages_to_rotate(ctx, *current)
                      : PageNumbers{std::max<std::uint32_t>(event.current_page, 1)};
  if (!pages) return false;
  auto rotated = rotate_pdf(current->bytes, current->password, *pages, event.degrees);
  if (!rotated) {
    ctx.main_webview.evaluate_script(alert_text_script(rotated.error()));
    return false;
  }
  {
    std::lock_guard lock(ctx.document->mutex);
    ctx.document->bytes = std::move(*rotated);
    ++ctx.document->edits;
  }
  mark_unsaved(ctx);
  ctx.main_webview.evaluate_script(reload_or_set_pdf_file_script(name));
  return true;
}

}  // namespace

void handle_rotate(HandlerContext& ctx, ev::Rotate event) {
  // The page shows its rotation overlay until the reload; after a failure
  // it is told to take it down.
  if (!rotate_current_document(ctx, event))
    ctx.main_webview.evaluate_script(rotate_failed_script());
}

void handle_extract(HandlerContext& ctx, ev::Extract event) {
  std::optional<CurrentPdf> current = load_current_pdf_bytes(ctx);
  if (!current) return;
  PageSpan pages;
  if (event.is_range) {
    const std::uint32_t first = std::max<std::uint32_t>(event.from.value_or(1), 1);
    const std::uint32_t last = event.to ? std::max<std::uint32_t>(*event.to, 1) : first;
    pages = {std::min(first, last), std::max(first, last)};
  } else {
    const std::uint32_t page = std::max<std::uint32_t>(event.current_page, 1);
    pages = {page, page};
  }
  const std::string proposed =
      extract_default_file_name(current->name, pages, tr("pdf.extract_prefix"));
  const std::optional<std::filesystem::path> target =
      ctx.main_window.choose_pdf_save_path(save_start_folder(current->path), proposed);
  if (!target) return;
  auto extracted = extract_pages(current->bytes, pages);
  if (!extracted) {
    ctx.main_webview.evaluate_script(alert_text_script(extracted.error()));
    return;
  }
  if (auto written = replace_file(*target, *extracted); !written) {
    ctx.main_webview.evaluate_script(alert_text_script("保存に失敗しました: " + written.error()));
  }
}

}  // namespace velno
