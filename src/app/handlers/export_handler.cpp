#include "app/handlers/export_handler.hpp"

namespace velno {

// Filled in by the change that builds these requests; until then they do nothing.
void handle_export_images_pick_dir(HandlerContext&) {}
void handle_export_images(HandlerContext&, ev::ExportImages) {}
void handle_export_images_done(HandlerContext&, ev::ExportImagesDone) {}
void handle_export_images_progress(HandlerContext&, ev::ExportImagesProgress) {}

}  // namespace velno
