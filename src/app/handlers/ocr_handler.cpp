#include "app/handlers/ocr_handler.hpp"

namespace velno {

// Filled in by the change that builds these requests; until then they do nothing.
void handle_ocr_start(HandlerContext&, ev::OcrStart) {}
void handle_ocr_progress(HandlerContext&, ev::OcrProgress) {}
void handle_ocr_done(HandlerContext&, ev::OcrDone) {}

}  // namespace velno
