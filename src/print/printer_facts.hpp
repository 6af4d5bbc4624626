#pragma once
// What the printing subsystem knows about printers: the printer list, the
// paper sizes and the page geometry sent to the page, and the facts a print
// system reports about one destination.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velno::print {

struct PrinterList {
  std::vector<std::string> printers;  // trimmed, in byte order, no repeats
  std::optional<std::string> default_printer;
  bool operator==(const PrinterList&) const = default;
};

// One paper a printer supports.
struct PaperSize {
  std::uint16_t id = 0;     // never 0 in a list
  std::int32_t width = 0;   // tenths of a millimetre, above 0
  std::int32_t height = 0;  // tenths of a millimetre, above 0
  std::string media;        // the print system's name of the paper
  bool operator==(const PaperSize&) const = default;
};

// A printer's page geometry for one settings blob, in device pixels and dots
// per inch.
struct PaperCaps {
  std::int32_t paperW = 0;
  std::int32_t paperH = 0;
  std::int32_t printableW = 0;
  std::int32_t printableH = 0;
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::int32_t dpiX = 1;
  std::int32_t dpiY = 1;
  bool operator==(const PaperCaps&) const = default;
};

// One entry of a destination's media database: sizes and margins in
// hundredths of a millimetre.
struct MediaEntry {
  std::uint16_t id = 0;
  std::string name;
  std::int32_t width = 0;
  std::int32_t length = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  bool operator==(const MediaEntry&) const = default;
};

// What a print system reports about one destination, as option texts.
struct DestinationFacts {
  std::string printer;
  std::vector<MediaEntry> media;  // in the print system's order, ids assigned
  // Per option name: the destination's default and its supported values.
  std::map<std::string, std::string, std::less<>> defaults;
  std::map<std::string, std::vector<std::string>, std::less<>> supported;
  // The most copies one job may ask for; none when the destination names no limit.
  std::optional<std::int32_t> max_copies;
  bool operator==(const DestinationFacts&) const = default;

  bool supports(std::string_view option, std::string_view value) const;
  const MediaEntry* media_by_id(std::uint16_t id) const;
  const MediaEntry* media_by_name(std::string_view name) const;
};

// What a printer device reports for one settings blob, as GDI's device
// capabilities do: the physical page, the printable area and its offset in
// device pixels, and the resolution. Sizes are 0 when the paper is unknown.
struct DeviceCaps {
  std::int32_t physical_width = 0;
  std::int32_t physical_height = 0;
  std::int32_t physical_offset_x = 0;
  std::int32_t physical_offset_y = 0;
  std::int32_t horzres = 0;
  std::int32_t vertres = 0;
  std::int32_t logpixels_x = 0;
  std::int32_t logpixels_y = 0;
  bool operator==(const DeviceCaps&) const = default;
};

// `{"paperW":…,"paperH":…,…,"dpiY":…}`, compact, in that key order.
std::string serialize_paper_caps(const PaperCaps& caps);

}  // namespace velno::print
