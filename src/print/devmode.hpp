#pragma once
// The printer settings blob (DEVMODE): 220 bytes laid out as the public part
// of the Windows DEVMODEW structure, at the same offsets, followed by a
// private part holding CUPS job options.
//
// The blob travels through the page as base64, so it is read as hostile
// input: read_devmode accepts only a blob whose sizes agree, and keeps only
// options of an allow-list with plain values. The printer a blob is used with
// is always the one named beside it, never the device name inside it.
//
// Private part: the magic "VLNO", a 16-bit version (1) and a 16-bit count,
// then per option a length byte and the name, a length byte and the value.
// All numbers are little-endian.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velno::print {

using DevMode = std::vector<std::uint8_t>;

inline constexpr std::size_t kDevModePublicSize = 220;
// The largest blob accepted: the public part and 4 KiB of options.
inline constexpr std::size_t kDevModeMaxSize = kDevModePublicSize + 4096;

// Byte offsets in the public part.
namespace dm {
inline constexpr std::size_t kDeviceName = 0;  // 32 UTF-16 units, zero-terminated
inline constexpr std::size_t kSpecVersion = 64;
inline constexpr std::size_t kDriverVersion = 66;
inline constexpr std::size_t kSize = 68;
inline constexpr std::size_t kDriverExtra = 70;
inline constexpr std::size_t kFields = 72;
inline constexpr std::size_t kOrientation = 76;
inline constexpr std::size_t kPaperSize = 78;
inline constexpr std::size_t kCopies = 86;
inline constexpr std::size_t kPrintQuality = 90;  // x resolution in dpi when positive
inline constexpr std::size_t kColor = 92;
inline constexpr std::size_t kDuplex = 94;
inline constexpr std::size_t kYResolution = 96;
}  // namespace dm

// Bits of dmFields.
inline constexpr std::uint32_t kFieldOrientation = 0x1;
inline constexpr std::uint32_t kFieldPaperSize = 0x2;
inline constexpr std::uint32_t kFieldCopies = 0x100;
inline constexpr std::uint32_t kFieldPrintQuality = 0x400;
inline constexpr std::uint32_t kFieldColor = 0x800;
inline constexpr std::uint32_t kFieldDuplex = 0x1000;
inline constexpr std::uint32_t kFieldYResolution = 0x2000;

// Values of the public fields.
inline constexpr std::int16_t kOrientPortrait = 1, kOrientLandscape = 2;
inline constexpr std::int16_t kColorMonochrome = 1, kColorColor = 2;
inline constexpr std::int16_t kDuplexSimplex = 1, kDuplexLongEdge = 2, kDuplexShortEdge = 3;

// Little-endian field access; the caller makes sure the field lies inside.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::int16_t read_i16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
void write_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void write_i16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value);
void write_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

struct CupsOption {
  std::string name;
  std::string value;
  bool operator==(const CupsOption&) const = default;
};

// The names a blob may carry, in the order they are written.
inline constexpr std::string_view kAllowedOptionNames[] = {
    "media",      "print-color-mode", "sides",      "printer-resolution",
    "print-quality", "media-source",  "media-type", "output-bin",
};

// A name of the allow-list with a value of 1 to 64 characters from
// [A-Za-z0-9._-].
bool is_allowed_option(std::string_view name, std::string_view value);
bool is_plain_option_value(std::string_view value);

// What a blob says. The public fields hold their raw values; a field counts
// only when its bit is set in `fields`.
struct DevModeSettings {
  std::string device_name;
  std::uint32_t fields = 0;
  std::int16_t orientation = 0;
  std::uint16_t paper_size = 0;  // a paper identifier (see paper_codes.hpp)
  std::int16_t copies = 0;
  std::int16_t print_quality = 0;
  std::int16_t color = 0;
  std::int16_t duplex = 0;
  std::int16_t y_resolution = 0;
  // Allow-listed options, at most one per name, in allow-list order.
  std::vector<CupsOption> options;
  bool operator==(const DevModeSettings&) const = default;

  bool has(std::uint32_t field) const { return (fields & field) != 0; }
  const std::string* option(std::string_view name) const;
  void set_option(std::string_view name, std::string value);
  void remove_option(std::string_view name);
};

// Reads a blob. It fails when the blob is shorter than 220 bytes or longer
// than kDevModeMaxSize, when dmSize is not 220, or when dmDriverExtra is not
// the length of the private part. A private part that is not well formed
// (wrong magic or version, a count or length running past the end, bytes left
// over) contributes no options; so do options off the allow-list, options
// with other values and repeats of a name.
std::expected<DevModeSettings, std::string> read_devmode(std::span<const std::uint8_t> blob);

// Writes a blob that read_devmode reads back as `settings`: the device name
// cut to 31 UTF-16 units, dmSpecVersion 0x0401, dmSize 220 and the options
// that are allowed (at most 255 of them).
DevMode write_devmode(const DevModeSettings& settings);

}  // namespace velno::print
