#include "app/handlers/print_handler.hpp"

namespace velno {

// Filled in by the change that builds these requests; until then they do nothing.
void handle_print(HandlerContext&, ev::Print) {}
void handle_printers_request(HandlerContext&, ev::PrintersRequest) {}
void handle_print_window_open(HandlerContext&, ev::PrintWindowOpen, platform::WebContext&) {}
void handle_print_window_close(HandlerContext&) {}
void handle_print_done(HandlerContext&, ev::PrintDone) {}
void handle_printer_select(HandlerContext&, ev::PrinterSelect) {}
void handle_printer_properties(HandlerContext&, ev::PrinterProperties) {}

}  // namespace velno
