#pragma once
// Text recognition requests and the recognition job's reports.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_ocr_start(HandlerContext& ctx, ev::OcrStart event);
void handle_ocr_progress(HandlerContext& ctx, ev::OcrProgress event);
void handle_ocr_done(HandlerContext& ctx, ev::OcrDone event);

}  // namespace velno
