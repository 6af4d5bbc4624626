#pragma once
// Document passwords typed into the page and password-protected saving. The
// save is a document job: the checks and the file chooser come first, then
// the document is protected and written while the window keeps answering.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_pdf_password(HandlerContext& ctx, ev::PdfPassword event);
void handle_save_encrypted(HandlerContext& ctx, ev::SaveEncrypted event);

}  // namespace velno
