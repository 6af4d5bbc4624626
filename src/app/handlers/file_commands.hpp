#pragma once
// The menu's file and application commands: open, save, save as, open in the
// default PDF viewer, the interface language, the theme, about and exit.
#include <string_view>

#include "app/handler_context.hpp"

namespace velno {

// Switches the interface language, relabels the menus and tells every open page.
void menu_set_language(HandlerContext& ctx, std::string_view code);
void menu_theme_settings(HandlerContext& ctx);
void menu_about(HandlerContext& ctx);
// Ends the program at once with status 0: nothing is asked and nothing saved.
void menu_exit(HandlerContext& ctx);

}  // namespace velno
