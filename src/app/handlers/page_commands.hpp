#pragma once
// The menu's page commands: inserting the pages of another file and deleting
// pages of the open document. The result becomes the document held in memory,
// shown at once and written only by a later save.
#include "app/handler_context.hpp"
#include "document/pdf_delete.hpp"

namespace velno {

void menu_delete_pages(HandlerContext& ctx, DeleteMode mode);

}  // namespace velno
