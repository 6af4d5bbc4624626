#pragma once
// Image export requests from the page and the export job's reports.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_export_images_pick_dir(HandlerContext& ctx);
void handle_export_images(HandlerContext& ctx, ev::ExportImages event);
void handle_export_images_done(HandlerContext& ctx, ev::ExportImagesDone event);
void handle_export_images_progress(HandlerContext& ctx, ev::ExportImagesProgress event);

}  // namespace velno
