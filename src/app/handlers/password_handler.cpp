#include "app/handlers/password_handler.hpp"

#include <mutex>

#include "app/blank_text.hpp"
#include "app/page_scripts.hpp"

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

// Filled in by the change that builds this request; until then it does nothing.
void handle_save_encrypted(HandlerContext&, ev::SaveEncrypted) {}

}  // namespace velno
