#pragma once
// The menu's document and tool commands: printing, the password saves, image
// export, rotation, extraction and text recognition. Each opens a dialog of
// the main page or sends the event whose handler does the work.
#include "app/handler_context.hpp"
#include "app/page_scripts.hpp"

namespace velno {

// Opens the print window at the current page (1 when none was reported).
void menu_print(HandlerContext& ctx, bool color);

// Asks the page for a new password; the page sends "save-encrypted".
void menu_save_encrypted_new(HandlerContext& ctx);
// Saves a protected document over its own file with its password, asking the
// page for the password when none is cached.
void menu_save_encrypted_same(HandlerContext& ctx);

// The export dialog, starting in the folder of the open file when it has one.
void menu_export_images(HandlerContext& ctx, ExportImageFormat format);

void menu_rotate(HandlerContext& ctx);
void menu_extract(HandlerContext& ctx);

// The recognition dialog; nothing while a recognition runs.
void menu_ocr(HandlerContext& ctx);

}  // namespace velno
