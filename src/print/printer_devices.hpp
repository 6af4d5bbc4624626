#pragma once
// The printer operations the print window and the print job use: the
// printer list, a printer's settings (merged with settings already held),
// its properties dialog, its papers, a device opened for a job, and the page
// geometry. Each is stateless and reports failure as a Japanese text, which
// callers localise before showing it. A blank printer name is refused: the
// print system would otherwise take its default printer.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"
#include "print/devmode.hpp"
#include "print/print_request.hpp"
#include "print/print_system.hpp"
#include "print/printer_facts.hpp"

namespace velno::print {

// The keys of the printers' failures.
inline constexpr std::string_view kOpenPrinterFailed = "rt.printer_open_failed";
inline constexpr std::string_view kDevModeFailed = "rt.printer_settings_failed";
inline constexpr std::string_view kPropertiesCancelled = "rt.cancelled";
inline constexpr std::string_view kPropertiesFailed = "rt.printer_properties_get_failed";
inline constexpr std::string_view kDevModeInvalid = "rt.printer_settings_invalid";
inline constexpr std::string_view kDeviceFailed = "rt.printer_device_failed_detail";  // {detail}
inline constexpr std::string_view kPaperFactsFailed = "rt.printer_papers_failed";

// The print system's words as the program tells them: a printer name it
// cannot take is the program's own text, other words an unexpected error;
// the words themselves are the detail.
Message print_system_failure(std::string words);

// A printer opened for a job with a settings blob: the settings it takes,
// its paper and what it reports as device capabilities.
struct PrinterDevice {
  std::string printer;
  DevModeSettings settings;
  std::optional<MediaEntry> paper;
  DeviceCaps caps;
  std::optional<std::int32_t> max_copies;  // the printer's limit, if it names one
};

// Trimmed names (a name that is not valid UTF-8 counts as empty), empty ones
// dropped, in byte order without repeats; the default trimmed, with invalid
// UTF-8 replaced, and absent when empty. Never fails.
PrinterList clean_printer_list(DestinationList raw);
PrinterList list_printers(PrintSystem& system);

// The printer's current settings, or `base` merged with them.
std::expected<DevMode, Message> get_printer_devmode(PrintSystem& system, std::string_view printer,
                                                    const DevMode* base);

// The properties dialog with `base` (or the current settings) shown; the
// edited settings when the user confirms.
std::expected<DevMode, Message> show_printer_properties(PrintSystem& system,
                                                        platform::Window& owner,
                                                        std::string_view printer,
                                                        const DevMode* base);

// What the printer lets a print ask for: the duplex settings (off always,
// long and short edge where it prints on both sides) and the most copies of
// one job (none when it names no limit); off alone and no limit when its
// facts cannot be read.
struct PrinterChoices {
  std::vector<DuplexMode> duplex_modes{DuplexMode::off};
  std::optional<std::int32_t> max_copies;
  bool operator==(const PrinterChoices&) const = default;
};
PrinterChoices printer_choices(PrintSystem& system, std::string_view printer);

// The failure of a job that asks for more copies than the printer prints:
// "このプリンターで印刷できる部数は{max}部までです（{copies}部が指定されました）。"
// in the interface's language.
Message copies_over_limit_message(std::int32_t copies, std::int32_t max_copies);

// The printer's papers in its order; empty on any failure.
std::vector<PaperSize> list_paper_sizes(PrintSystem& system, std::string_view printer,
                                        const DevMode* devmode);

std::expected<PrinterDevice, Message> create_printer_dc(PrintSystem& system,
                                                        std::string_view printer,
                                                        const DevMode& devmode);

// The device's geometry; fails when the paper or printable area is empty.
std::expected<PaperCaps, Message> paper_caps_from_device(const DeviceCaps& caps);
std::expected<PaperCaps, Message> printer_page_metrics(PrintSystem& system,
                                                       std::string_view printer,
                                                       const DevMode& devmode);

}  // namespace velno::print
