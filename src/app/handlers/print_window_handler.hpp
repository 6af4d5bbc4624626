#pragma once
// The print window and the page's printer messages: opening and closing the
// window, the printer list, one printer's settings and paper facts, its
// properties dialog, and the outcome of a print job.
//
// Answers go to the print window's page while that window exists and to the
// main window's page otherwise; the launching and printing overlays, a print
// window that cannot be opened and print-job results always go to the main
// window's page. The main window is disabled while the print window is open.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/handler_context.hpp"
#include "app/user_event.hpp"
#include "print/devmode.hpp"
#include "print/printer_devices.hpp"
#include "print/printer_facts.hpp"

namespace velno {

// Opens the print window (1,100 × 600) for the mode and page, or starts the
// open one again with them and raises it.
void open_print_window(HandlerContext& ctx, ev::PrintWindowOpen event,
                       platform::WebContext& web_context);
// Closes the print window if there is one, then enables the main window and
// hides the main page's launching overlay; repeats are harmless.
void close_print_window(HandlerContext& ctx);
void handle_printers_request(HandlerContext& ctx, ev::PrintersRequest event);
void handle_printer_select(HandlerContext& ctx, ev::PrinterSelect event);
// Runs the printer's properties dialog, modal to the print window.
void handle_printer_properties(HandlerContext& ctx, ev::PrinterProperties event);
// The printing notice goes; a failure shows in the main page, or in an error
// box of its own while a close waits for the print.
void handle_print_result(HandlerContext& ctx, ev::PrintDone event);

// "velno://localhost/index.html?printWindow=1", with "&debugFonts=1" in debug mode.
std::string print_window_address(bool debug);
// {"mode", "currentPage"}: the print window's start request (page 0 counts as 1).
nlohmann::ordered_json print_window_request(bool color, std::uint32_t current_page);
// The stored printer when it is listed, else the default when it is, else
// the first; nothing for an empty list.
std::optional<std::string> choose_printer(const print::PrinterList& list,
                                          const std::optional<std::string>& stored);
// What the page is told of a printer: its settings, their paper facts (left
// out when not known), the duplex values it offers ("off", "long", "short")
// and the most copies it prints (left out when it names no limit).
struct PrinterOffer {
  print::DevMode devmode;
  std::optional<print::PaperCaps> caps;
  print::PrinterChoices choices;
};
// {"printers", "selected", "devmodeB64", "paperCaps", "duplexModes", "maxCopies"}
// and {"printer", "devmodeB64", "paperCaps", "duplexModes", "maxCopies"}.
nlohmann::ordered_json printers_payload(const print::PrinterList& list, const std::string& selected,
                                        const PrinterOffer& offer);
nlohmann::ordered_json printer_devmode_payload(const std::string& printer, const PrinterOffer& offer);

}  // namespace velno
