#pragma once
// Page rotation and extraction requested by the page.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_rotate(HandlerContext& ctx, ev::Rotate event);
void handle_extract(HandlerContext& ctx, ev::Extract event);

}  // namespace velno
