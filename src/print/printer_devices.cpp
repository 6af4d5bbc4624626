/*
 * Turns a print system's destination facts into what the print window and print job use: a cleaned
 * printer list, settings blobs, dialog results, paper lists, an opened device and page geometry.
 * Each operation asks destination_facts afresh and keeps no state. Blobs are read with
 * read_devmode, resolved against the facts and written with write_devmode, so every returned blob
 * has passed through resolve_settings. Failures become message keys, and found separates a printer
 * whose facts cannot be read from one that cannot be opened.
 */
#include "print/printer_devices.hpp"

#include <algorithm>

#include "base/blank_text.hpp"
#include "base/text_encoding.hpp"
#include "i18n/i18n.hpp"
#include "print/destination_settings.hpp"

namespace velno::print {
namespace {

std::unexpected<Message> failure(std::string_view key) { return std::unexpected(Message(std::string(key))); }

// A base shorter than the public part is padded with zero bytes first.
std::expected<DevModeSettings, std::string> read_base(const DevMode& base) {
  // A copy is padded, so the caller's blob is never changed and the missing bytes read as zero
  // fields.
  DevMode padded = base;
  if (padded.size() < kDevModePublicSize) padded.resize(kDevModePublicSize, 0);
  return read_devmode(padded);
}

DialogSettings dialog_settings(const DestinationFacts& facts, const DevModeSettings& s) {
  DialogSettings d;
  // duplex is passed as its raw number (1, 2 or 3 as DialogSettings reads it), and the paper stays
  // empty when the blob's paper id is not in the destination's media.
  d.duplex = s.duplex;
  d.color = s.color == kColorColor;
  d.landscape = s.orientation == kOrientLandscape;
  if (const MediaEntry* paper = facts.media_by_id(s.paper_size)) d.paper = *paper;
  d.resolution = settings_resolution(s);
  return d;
}

// What the dialog offers and so what it may change: the paper and the
// resolution. Copies, two-sided printing, the orientation and the colour are
// the print window's and the mode's, whatever a dialog gives back for them.
DevModeSettings with_dialog_settings(DevModeSettings s, const DialogSettings& d) {
  if (d.paper) {
    s.fields |= kFieldPaperSize;
    s.paper_size = d.paper->id;
  }
  if (d.resolution) {
    s.fields |= kFieldPrintQuality | kFieldYResolution;
    // Values are clamped into the int16 range before narrowing, so 40000 becomes 32767 and -5
    // becomes 0.
    s.print_quality = static_cast<std::int16_t>(std::clamp(d.resolution->first, 0, 32767));
    s.y_resolution = static_cast<std::int16_t>(std::clamp(d.resolution->second, 0, 32767));
  }
  return s;
}

}  // namespace

PrinterList clean_printer_list(DestinationList raw) {
  PrinterList list;
  for (const std::string& name : raw.names) {
    // A name that is not valid UTF-8 is dropped rather than repaired, unlike the default name
    // below.
    if (!is_valid_utf8(name)) continue;
    std::string_view trimmed = trim_white_space(name);
    if (!trimmed.empty()) list.printers.emplace_back(trimmed);
  }
  // std::unique removes only adjacent repeats, so the sort must come first; " B", "A" and "B " end
  // as A, B.
  std::sort(list.printers.begin(), list.printers.end());
  list.printers.erase(std::unique(list.printers.begin(), list.printers.end()), list.printers.end());
  if (raw.default_name) {
    // The UTF-16 round trip repairs invalid UTF-8 in the default, and the default is not checked
    // against the list, so it may name a printer the list dropped.
    const std::string lenient = utf16_to_utf8(utf8_to_utf16(*raw.default_name));
    std::string_view trimmed = trim_white_space(lenient);
    if (!trimmed.empty()) list.default_printer = std::string(trimmed);
  }
  return list;
}

PrinterList list_printers(PrintSystem& system) {
  return clean_printer_list(system.list_destinations());
}

std::expected<DevMode, Message> get_printer_devmode(PrintSystem& system, std::string_view printer,
                                                    const DevMode* base) {
  if (is_blank(printer)) return failure(kOpenPrinterFailed);
  auto facts = system.destination_facts(printer);
  // A printer that exists but whose facts cannot be read reports a settings failure; any other
  // failure reports an open failure.
  if (!facts) return failure(facts.error().found ? kDevModeFailed : kOpenPrinterFailed);
  if (base == nullptr) return write_devmode(resolve_settings(*facts, nullptr));
  auto settings = read_base(*base);
  if (!settings) return failure(kDevModeFailed);
  return write_devmode(resolve_settings(*facts, &*settings));
}

std::expected<DevMode, Message> show_printer_properties(PrintSystem& system,
                                                        platform::Window& owner,
                                                        std::string_view printer,
                                                        const DevMode* base) {
  if (is_blank(printer)) return failure(kOpenPrinterFailed);
  auto facts = system.destination_facts(printer);
  if (!facts) return failure(facts.error().found ? kPropertiesFailed : kOpenPrinterFailed);
  // A base the destination cannot take leaves its current settings shown.
  std::optional<DevModeSettings> given;
  if (base != nullptr) {
    // An unreadable base is dropped silently and the dialog starts from the destination's own
    // settings, whereas get_printer_devmode fails on it.
    if (auto read = read_base(*base)) given = std::move(*read);
  }
  const DevModeSettings start = resolve_settings(*facts, given ? &*given : nullptr);
  auto chosen = system.run_properties_dialog(owner, printer, dialog_settings(*facts, start), *facts);
  if (!chosen) {
    // Only cancelled maps to kPropertiesCancelled; other_printer and failed both report
    // kPropertiesFailed.
    return failure(chosen.error() == DialogEnd::cancelled ? kPropertiesCancelled
                                                          : kPropertiesFailed);
  }
  const DevModeSettings edited = with_dialog_settings(start, *chosen);
  // The edited settings are resolved again, so the paper and resolution from the dialog are
  // checked against the facts before the blob is written.
  return write_devmode(resolve_settings(*facts, &edited));
}

PrinterChoices printer_choices(PrintSystem& system, std::string_view printer) {
  PrinterChoices choices;
  if (is_blank(printer)) return choices;
  auto facts = system.destination_facts(printer);
  if (!facts) return choices;
  // Long edge is pushed before short edge, after the off that PrinterChoices always starts with.
  if (facts->supports("sides", "two-sided-long-edge")) choices.duplex_modes.push_back(DuplexMode::long_edge);
  if (facts->supports("sides", "two-sided-short-edge")) choices.duplex_modes.push_back(DuplexMode::short_edge);
  choices.max_copies = facts->max_copies;
  return choices;
}

Message copies_over_limit_message(std::int32_t copies, std::int32_t max_copies) {
  return Message("rt.print_copies_over_limit").with_number("max", max_copies).with_number("copies", copies);
}

std::vector<PaperSize> list_paper_sizes(PrintSystem& system, std::string_view printer,
                                        const DevMode*) {
  std::vector<PaperSize> papers;
  if (is_blank(printer)) return papers;
  auto facts = system.destination_facts(printer);
  if (!facts) return papers;
  for (const MediaEntry& e : facts->media) {
    // Media sizes are in hundredths of a millimetre and papers in tenths. Integer division
    // truncates, so 20990 gives 2099, and a size under 10 becomes 0 and is dropped.
    const std::int32_t width = e.width / 10;
    const std::int32_t height = e.length / 10;
    if (e.id != 0 && width > 0 && height > 0) papers.push_back(PaperSize{e.id, width, height, e.name});
  }
  return papers;
}

Message print_system_failure(std::string words) {
  if (words == kPrinterNameHasNul)
    return Message("detail.printer_name_invalid").with_detail(std::move(words));
  return Message::system_reason(std::move(words));
}

std::expected<PrinterDevice, Message> create_printer_dc(PrintSystem& system,
                                                        std::string_view printer,
                                                        const DevMode& devmode) {
  // The size check comes before the name check, so an undersized blob reports kDevModeInvalid even
  // when the printer name is blank.
  if (devmode.size() < kDevModePublicSize) return failure(kDevModeInvalid);
  if (is_blank(printer)) return failure(kOpenPrinterFailed);
  auto settings = read_devmode(devmode);
  if (!settings) return failure(kDevModeInvalid);
  auto facts = system.destination_facts(printer);
  if (!facts) {
    // Unlike the other operations, this failure carries the print system's own words as its
    // detail, worded by print_system_failure.
    return std::unexpected(Message(std::string(kDeviceFailed))
                               .with_message("detail", print_system_failure(std::move(facts.error().message))));
  }
  PrinterDevice device;
  device.printer = std::string(printer);
  device.settings = resolve_settings(*facts, &*settings);
  // The paper is looked up by the resolved paper id, so it follows the settings the destination
  // took rather than the blob as given.
  if (const MediaEntry* paper = facts->media_by_id(device.settings.paper_size)) device.paper = *paper;
  device.caps = device_caps(*facts, device.settings);
  device.max_copies = facts->max_copies;
  return device;
}

std::expected<PaperCaps, Message> paper_caps_from_device(const DeviceCaps& caps) {
  if (caps.physical_width <= 0 || caps.physical_height <= 0 || caps.horzres <= 0 || caps.vertres <= 0) {
    return failure(kPaperFactsFailed);
  }
  return PaperCaps{caps.physical_width,    caps.physical_height,   caps.horzres,
                   caps.vertres,           caps.physical_offset_x, caps.physical_offset_y,
                   caps.logpixels_x < 2 ? 1 : caps.logpixels_x, caps.logpixels_y < 2 ? 1 : caps.logpixels_y};
}

std::expected<PaperCaps, Message> printer_page_metrics(PrintSystem& system,
                                                       std::string_view printer,
                                                       const DevMode& devmode) {
  auto device = create_printer_dc(system, printer, devmode);
  if (!device) return std::unexpected(device.error());
  return paper_caps_from_device(device->caps);
}

}  // namespace velno::print
