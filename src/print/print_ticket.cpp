/*
 * Runs an optional pass that forces monochrome colour into a settings blob through a print ticket.
 * apply_print_ticket_stage reads the environment on each call to decide whether a stage runs, and
 * writes debug lines to standard error. apply_monochrome_print_ticket reads the destination's
 * facts and the blob, then parses the fixed delta ticket. It sets a colour the destination
 * supports and writes the blob back through resolve_settings. Every failure comes back as text and
 * leaves the caller's blob as it was.
 */
#include "print/print_ticket.hpp"

#include <cstdlib>
#include <iostream>

#include "base/ascii_case.hpp"
#include "base/blank_text.hpp"
#include "base/text_encoding.hpp"
#include "platform/ticket_markup.hpp"
#include "print/destination_settings.hpp"

namespace velno::print {
namespace {

// The delta ticket the pass merges: monochrome page output.
constexpr std::string_view kDeltaTicket =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<psf:PrintTicket version=\"1\" "
    "xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\">\n"
    "  <psf:Feature name=\"psk:PageOutputColor\">\n"
    "    <psf:Option name=\"psk:Monochrome\"/>\n"
    "  </psf:Feature>\n"
    "</psf:PrintTicket>\n";

bool env_is_one(const char* name) {
  // Only the exact text "1" counts, so "true", "yes" or " 1" leave the switch off.
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

void debug_line(std::string_view stage, std::string_view printer, std::string_view rest) {
  if (!env_is_one("VELNO_PRINTTICKET_DEBUG")) return;
  std::cerr << "[printticket] stage=" << stage << " printer=" << printer << rest << '\n';
}

bool stage_selected(std::string_view stage) {
  const char* value = std::getenv("VELNO_PRINTTICKET_STAGE");
  // A list that is not valid UTF-8 falls back to the single stage print, as an unset variable
  // does.
  std::string_view list = value != nullptr && is_valid_utf8(value) ? std::string_view(value) : kStagePrint;
  const std::string wanted = ascii_lowered(stage);
  // Walks the list one comma at a time and compares trimmed items without regard to ASCII case.
  // For " Init ,ALL", the first item matches init and the second matches any stage.
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string item = ascii_lowered(trim_white_space(list.substr(0, comma)));
    if (item == "all" || item == wanted) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// The colour a delta ticket's features ask for, if any.
std::optional<std::int16_t> requested_color(const std::vector<platform::TicketFeature>& features) {
  std::optional<std::int16_t> color;
  for (const auto& f : features) {
    if (f.feature != "psk:PageOutputColor") continue;
    if (f.option == "psk:Monochrome" || f.option == "psk:Grayscale") color = kColorMonochrome;
    // The last matching feature wins, so a later psk:Color overrides an earlier psk:Monochrome,
    // and other options leave the colour as it was.
    if (f.option == "psk:Color") color = kColorColor;
  }
  return color;
}

}  // namespace

void apply_print_ticket_stage(PrintSystem& system, std::string_view stage, std::string_view printer,
                              DevMode& devmode) {
  if (!env_is_one("VELNO_ENABLE_PRINTTICKET") || !stage_selected(stage)) return;
  // A selected stage named print or properties also needs its own allow switch; the skip is logged
  // only for a stage that was selected.
  if (equals_ignoring_ascii_case(stage, kStagePrint) && !env_is_one("VELNO_PRINTTICKET_ALLOW_PRINT")) {
    return debug_line(stage, printer, " skipped (set VELNO_PRINTTICKET_ALLOW_PRINT=1 to enable)");
  }
  if (equals_ignoring_ascii_case(stage, kStageProperties) && !env_is_one("VELNO_PRINTTICKET_ALLOW_PROPERTIES")) {
    return debug_line(stage, printer, " skipped (set VELNO_PRINTTICKET_ALLOW_PROPERTIES=1 to enable)");
  }
  debug_line(stage, printer, " in_len=" + std::to_string(devmode.size()));
  auto result = apply_monochrome_print_ticket(system, printer, devmode);
  // debug_line returns void, so the skip and failure paths log and return in one statement;
  // devmode is assigned only on success.
  if (!result) return debug_line(stage, printer, " failed: " + result.error());
  debug_line(stage, printer, " success out_len=" + std::to_string(result->size()));
  devmode = std::move(*result);
}

std::expected<DevMode, std::string> apply_monochrome_print_ticket(PrintSystem& system,
                                                                  std::string_view printer,
                                                                  const DevMode& devmode) {
  // The checks run in this order, so an undersized blob is reported before a blank name and
  // neither reaches the print system.
  if (devmode.size() < kDevModePublicSize) return std::unexpected("DEVMODE is too small");
  if (is_blank(printer)) return std::unexpected("opening the printer failed: the printer name is blank");
  auto facts = system.destination_facts(printer);
  if (!facts) return std::unexpected("opening the printer failed: " + facts.error().message);
  auto ticket = read_devmode(devmode);
  if (!ticket) return std::unexpected("DEVMODE to ticket failed: " + ticket.error());
  auto delta = platform::read_ticket_features(kDeltaTicket);
  if (!delta) return std::unexpected("reading the delta ticket failed: " + delta.error());
  // Merging and validating: a colour the destination cannot print is left out.
  if (auto color = requested_color(*delta);
      color && facts->supports("print-color-mode", *color == kColorMonochrome ? "monochrome" : "color")) {
    // The colour is written only when the delta asks for one and the destination lists the
    // matching print-color-mode value; otherwise the ticket keeps the colour read from the blob.
    ticket->fields |= kFieldColor;
    ticket->color = *color;
    ticket->remove_option("print-color-mode");
  }
  return write_devmode(resolve_settings(*facts, &*ticket));
}

}  // namespace velno::print
