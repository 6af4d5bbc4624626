#pragma once
// Document passwords typed into the page and password-protected saving.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_pdf_password(HandlerContext& ctx, ev::PdfPassword event);
void handle_save_encrypted(HandlerContext& ctx, ev::SaveEncrypted event);

}  // namespace velno
