#pragma once
// Text recognition requests and the recognition job's reports.
#include <cstdint>

#include "app/event_queue.hpp"
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

// Starts recognition of the current document (unprotected for the job, and
// its result protected again when the document needs a password), unless one
// is running; without a document, when its password does not open it, or
// while a document job runs, the page is alerted, its dialog leaves the busy
// state and nothing starts.
void handle_ocr_start(HandlerContext& ctx, ev::OcrStart event);
void handle_ocr_progress(HandlerContext& ctx, ev::OcrProgress event);
// Stores the recognised document when the open one is still the one the job
// started from, with the same pages and protection (a save meanwhile keeps
// them; a Save As that took the protection off has the result's taken off as
// well, in a document job); otherwise the result is dropped and the page told
// it was not added. A result that comes while a document job runs waits for
// that job's end. Recognition counts as running until its result is handled.
void handle_ocr_done(HandlerContext& ctx, ev::OcrDone event);

// Posts one OcrProgress; a loop that is gone drops it.
void send_ocr_progress(const EventProxy& proxy, std::uint32_t current, std::uint32_t total,
                       std::uint32_t skipped);

}  // namespace velno
