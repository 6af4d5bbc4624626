#pragma once
// Page rotation and extraction requested by the page. Both are document
// jobs: the window keeps answering while the pages are turned or written.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_rotate(HandlerContext& ctx, ev::Rotate event);
void handle_extract(HandlerContext& ctx, ev::Extract event);

}  // namespace velno
