#include "app/handlers/page_edit_handler.hpp"

namespace velno {

// Filled in by the change that builds these requests; until then they do nothing.
void handle_rotate(HandlerContext&, ev::Rotate) {}
void handle_extract(HandlerContext&, ev::Extract) {}

}  // namespace velno
