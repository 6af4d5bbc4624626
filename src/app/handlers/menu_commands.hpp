#pragma once
// The commands of the menu bar and the context menu.
#include <string>

#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

// The chosen item is named by its key; a key no item has is ignored.
void handle_menu_event(HandlerContext& ctx, std::string id, platform::WebContext& web_context);

}  // namespace velno
