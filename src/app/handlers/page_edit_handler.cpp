#include "app/handlers/page_edit_handler.hpp"

#include <algorithm>
#include <mutex>

#include "app/current_pdf.hpp"
#include "app/i18n.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "document/pdf_rotate.hpp"

namespace velno {
namespace {

void alert_text(HandlerContext& ctx, const std::string& text) {
  ctx.main_webview.evaluate_script(alert_message_script(localize_runtime_message(text)));
}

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
    alert_text(ctx, rotated.error());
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

// Filled in by the change that builds this request; until then it does nothing.
void handle_extract(HandlerContext&, ev::Extract) {}

}  // namespace velno
