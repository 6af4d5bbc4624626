#include "app/handlers/menu_commands.hpp"

namespace velno {

// The commands arrive with their own change; until then every key is ignored.
void handle_menu_event(HandlerContext&, std::string, platform::WebContext&) {}

}  // namespace velno
