#pragma once
// Image export requests from the page and the export job's reports.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"
#include "export/export_failure.hpp"
#include "export/export_images.hpp"

namespace velno {

// The folder chooser opens on `shown`, the destination the dialog shows, when
// that is a folder.
void handle_export_images_pick_dir(HandlerContext& ctx, std::optional<std::filesystem::path> shown);
void handle_export_images(HandlerContext& ctx, ev::ExportImages event);
void handle_export_images_done(HandlerContext& ctx, ev::ExportImagesDone event);
void handle_export_images_progress(HandlerContext& ctx, ev::ExportImagesProgress event);

}  // namespace velno
