/*
 * Each print handler below takes the shared HandlerContext and, all but the close handler, its own
 * event; opening the print window also takes the platform web context.
 */
#pragma once
// The print window and print requests.
#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

void handle_print(HandlerContext& ctx, ev::Print event);
void handle_printers_request(HandlerContext& ctx, ev::PrintersRequest event);
void handle_print_window_open(HandlerContext& ctx, ev::PrintWindowOpen event, platform::WebContext& web_context);
void handle_print_window_close(HandlerContext& ctx);
void handle_print_done(HandlerContext& ctx, ev::PrintDone event);
void handle_printer_select(HandlerContext& ctx, ev::PrinterSelect event);
void handle_printer_properties(HandlerContext& ctx, ev::PrinterProperties event);

}  // namespace velno
