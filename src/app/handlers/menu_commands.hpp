#pragma once
// The commands of the menu bar and the context menu: one table routes each
// item's key to its command in the file, tool or page command groups.
#include <string>
#include <string_view>

#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

using MenuCommandFn = void (*)(HandlerContext& ctx, platform::WebContext& web_context);

// The command of the item with this key; none for a key no item has.
MenuCommandFn find_menu_command(std::string_view key);

// Runs the chosen item's command; a key no item has is ignored.
void handle_menu_event(HandlerContext& ctx, std::string id, platform::WebContext& web_context);

}  // namespace velno
