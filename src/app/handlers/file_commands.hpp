#pragma once
// The menu's file and application commands: open, save, save as, open in the
// default PDF viewer, the interface language, the theme, about and exit.
// Save and save as are document jobs: the file chooser comes first, then the
// document is read and written while the window keeps answering.
#include <string_view>

#include "app/handler_context.hpp"
#include "base/message.hpp"

namespace velno {

// Asks before unsaved changes are dropped, then opens the chosen file.
void menu_open_file(HandlerContext& ctx);
// Writes the document over its file, or where the user chooses when it has none.
void menu_save(HandlerContext& ctx);
// Writes the document where the user chooses and makes that file the current
// one; a protected document is written without its protection.
void menu_save_as(HandlerContext& ctx);
// Shows the document (asking for a file when none is open) in the main window
// and in the desktop's default PDF viewer. Reopening the document's own file
// drops edits held in memory, so unsaved changes are asked about first.
void menu_open_in_default_viewer(HandlerContext& ctx);
// What is told when the default PDF viewer did not start: `reason` is the system's text.
Message default_viewer_failure(std::string reason);

// Switches the interface language, relabels the menus and tells every open page.
void menu_set_language(HandlerContext& ctx, std::string_view code);
void menu_theme_settings(HandlerContext& ctx);
void menu_about(HandlerContext& ctx);
// Ends the program as the main window's close button does.
void menu_exit(HandlerContext& ctx);

}  // namespace velno
