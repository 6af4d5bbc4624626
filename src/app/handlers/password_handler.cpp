#include "app/handlers/password_handler.hpp"

namespace velno {

// Filled in by the change that builds these requests; until then they do nothing.
void handle_pdf_password(HandlerContext&, ev::PdfPassword) {}
void handle_save_encrypted(HandlerContext&, ev::SaveEncrypted) {}

}  // namespace velno
