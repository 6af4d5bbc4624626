#pragma once
// The menu's page commands: inserting the pages of another file and deleting
// pages of the open document. The result becomes the document held in memory,
// shown at once and written only by a later save; a protected document stays
// protected with its password. Both are document jobs: the file chooser comes
// first, then the document is read and edited while the window keeps answering.
#include "app/handler_context.hpp"
#include "helper_wire/operation_table.hpp"

namespace velno {

// Asks for a PDF file and inserts all its pages where `at` says.
void menu_insert_pages(HandlerContext& ctx, InsertAt at);
void menu_delete_pages(HandlerContext& ctx, DeleteMode mode);

}  // namespace velno
