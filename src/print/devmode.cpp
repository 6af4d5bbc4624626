/*
 * Reads and writes the settings blob: a fixed 220-byte public part whose fields are accessed
 * little-endian at the dm offsets, and a private tail of length-prefixed option texts.
 * read_devmode rejects a blob whose sizes disagree but treats a malformed tail as carrying no
 * options. Options pass through is_allowed_option both when read and when written, and
 * DevModeSettings keeps them one per name in allow-list order through set_option's sorted insert.
 */
#include "print/devmode.hpp"

#include <algorithm>
#include <array>

#include "base/text_encoding.hpp"

namespace velno::print {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'L', 'N', 'O'};
constexpr std::uint16_t kPrivateVersion = 1;
constexpr std::size_t kPrivateHeader = 8;  // magic, version, count
constexpr std::uint16_t kSpecVersion = 0x0401;
constexpr std::uint16_t kDriverVersion = 1;
// 32 units take 64 bytes, filling offsets 0 to 63 just before dm::kSpecVersion.
constexpr std::size_t kDeviceNameUnits = 32;

// Gives the index in kAllowedOptionNames, or the list's size when the name is absent;
// is_allowed_option and all the sorting rely on that.
std::size_t allow_list_rank(std::string_view name) {
  const auto* begin = std::begin(kAllowedOptionNames);
  return static_cast<std::size_t>(std::find(begin, std::end(kAllowedOptionNames), name) - begin);
}

// The options of a private part, or none when it is not well formed.
std::vector<CupsOption> read_private_part(std::span<const std::uint8_t> part) {
  if (part.size() < kPrivateHeader || !std::equal(kMagic.begin(), kMagic.end(), part.begin()) ||
      read_u16(part, 4) != kPrivateVersion) {
    return {};
  }
  const std::size_t count = read_u16(part, 6);
  std::vector<CupsOption> found;
  std::size_t at = kPrivateHeader;
  // Reads one length byte, then that many bytes. The check runs after the increment, when at is at
  // most the size, so the subtraction cannot wrap.
  auto next_text = [&](std::string& out) {
    if (at >= part.size()) return false;
    const std::size_t length = part[at++];
    if (part.size() - at < length) return false;
    out.assign(reinterpret_cast<const char*>(part.data() + at), length);
    at += length;
    return true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    CupsOption option;
    // A single short or truncated item discards every option in the tail.
    if (!next_text(option.name) || !next_text(option.value)) return {};
    found.push_back(std::move(option));
  }
  // Leftover bytes after the counted options also discard everything.
  if (at != part.size()) return {};

  std::vector<CupsOption> kept;
  // Disallowed options are dropped and only the first option of each name is kept.
  for (auto& option : found) {
    if (!is_allowed_option(option.name, option.value)) continue;
    const bool repeated = std::any_of(kept.begin(), kept.end(),
                                      [&](const CupsOption& k) { return k.name == option.name; });
    if (!repeated) kept.push_back(std::move(option));
  }
  // The names are unique by now, so this places them in allow-list order. Example: [sides, media]
  // becomes [media, sides].
  std::stable_sort(kept.begin(), kept.end(), [](const CupsOption& a, const CupsOption& b) {
    return allow_list_rank(a.name) < allow_list_rank(b.name);
  });
  return kept;
}

// Stops at the first zero unit; a name filling all 32 units without a terminator is read whole.
std::string read_device_name(std::span<const std::uint8_t> blob) {
  std::u16string units;
  for (std::size_t i = 0; i < kDeviceNameUnits; ++i) {
    const char16_t unit = read_u16(blob, dm::kDeviceName + 2 * i);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16_to_utf8(units);
}

void write_device_name(std::span<std::uint8_t> blob, std::string_view name) {
  std::u16string units = utf8_to_utf16(name);
  // At most 31 units are written; write_devmode zero-fills the blob, so unit 31 stays 0 as the
  // terminator.
  std::size_t keep = std::min(units.size(), kDeviceNameUnits - 1);
  // Never keep half of a surrogate pair.
  if (keep > 0 && keep < units.size() && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
  for (std::size_t i = 0; i < keep; ++i) write_u16(blob, dm::kDeviceName + 2 * i, units[i]);
}

}  // namespace

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Low byte first. Example: bytes 0xDC 0x00 read as 220.
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::int16_t read_i16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Reinterprets the bits, so 0xFFFF reads as -1.
  return static_cast<std::int16_t>(read_u16(bytes, offset));
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(read_u16(bytes, offset)) |
         (static_cast<std::uint32_t>(read_u16(bytes, offset + 2)) << 16);
}

void write_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void write_i16(std::span<std::uint8_t> bytes, std::size_t offset, std::int16_t value) {
  write_u16(bytes, offset, static_cast<std::uint16_t>(value));
}

void write_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  write_u16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  write_u16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

bool is_plain_option_value(std::string_view value) {
  // The 64-character cap keeps every value's length within the single length byte of the tail.
  if (value.empty() || value.size() > 64) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool is_allowed_option(std::string_view name, std::string_view value) {
  return allow_list_rank(name) < std::size(kAllowedOptionNames) && is_plain_option_value(value);
}

// Returns the first match; the pointer stays valid only until options changes.
const std::string* DevModeSettings::option(std::string_view name) const {
  for (const auto& o : options) {
    if (o.name == name) return &o.value;
  }
  return nullptr;
}

void DevModeSettings::set_option(std::string_view name, std::string value) {
  // Disallowed names or values are ignored without error.
  if (!is_allowed_option(name, value)) return;
  for (auto& o : options) {
    if (o.name == name) {
      o.value = std::move(value);
      return;
    }
  }
  // A new name goes before the first option of higher rank, keeping allow-list order. Example:
  // setting print-color-mode in [media, sides] puts it between them.
  const std::size_t rank = allow_list_rank(name);
  auto at = std::find_if(options.begin(), options.end(),
                         [&](const CupsOption& o) { return allow_list_rank(o.name) > rank; });
  options.insert(at, CupsOption{std::string(name), std::move(value)});
}

void DevModeSettings::remove_option(std::string_view name) {
  std::erase_if(options, [&](const CupsOption& o) { return o.name == name; });
}

std::expected<DevModeSettings, std::string> read_devmode(std::span<const std::uint8_t> blob) {
  // Both size bounds are checked before any field is read, so every fixed offset lies inside the
  // blob.
  if (blob.size() < kDevModePublicSize) {
    return std::unexpected("printer settings of " + std::to_string(blob.size()) + " bytes, fewer than 220");
  }
  if (blob.size() > kDevModeMaxSize) {
    return std::unexpected("printer settings of " + std::to_string(blob.size()) + " bytes, more than " +
                           std::to_string(kDevModeMaxSize));
  }
  const std::size_t size = read_u16(blob, dm::kSize);
  const std::size_t extra = read_u16(blob, dm::kDriverExtra);
  if (size != kDevModePublicSize) {
    return std::unexpected("printer settings give dmSize " + std::to_string(size) + ", not 220");
  }
  // dmDriverExtra must equal the tail length exactly.
  if (extra != blob.size() - kDevModePublicSize) {
    return std::unexpected("printer settings give dmDriverExtra " + std::to_string(extra) + " for " +
                           std::to_string(blob.size() - kDevModePublicSize) + " private bytes");
  }
  DevModeSettings s;
  s.device_name = read_device_name(blob);
  s.fields = read_u32(blob, dm::kFields);
  s.orientation = read_i16(blob, dm::kOrientation);
  s.paper_size = read_u16(blob, dm::kPaperSize);
  s.copies = read_i16(blob, dm::kCopies);
  s.print_quality = read_i16(blob, dm::kPrintQuality);
  s.color = read_i16(blob, dm::kColor);
  s.duplex = read_i16(blob, dm::kDuplex);
  s.y_resolution = read_i16(blob, dm::kYResolution);
  // A malformed tail leaves options empty; the read still succeeds.
  s.options = read_private_part(blob.subspan(kDevModePublicSize));
  return s;
}

DevMode write_devmode(const DevModeSettings& settings) {
  std::vector<const CupsOption*> kept;
  for (const auto& o : settings.options) {
    // Filters out disallowed options and keeps at most 255 of them.
    if (is_allowed_option(o.name, o.value) && kept.size() < 255) kept.push_back(&o);
  }
  std::vector<std::uint8_t> tail(kMagic.begin(), kMagic.end());
  // The resize zero-fills the version and count slots after the 4 magic bytes.
  tail.resize(kPrivateHeader);
  write_u16(tail, 4, kPrivateVersion);
  write_u16(tail, 6, static_cast<std::uint16_t>(kept.size()));
  for (const CupsOption* o : kept) {
    // Each length fits in one byte, since allowed names are short and values are capped at 64.
    tail.push_back(static_cast<std::uint8_t>(o->name.size()));
    tail.insert(tail.end(), o->name.begin(), o->name.end());
    tail.push_back(static_cast<std::uint8_t>(o->value.size()));
    tail.insert(tail.end(), o->value.begin(), o->value.end());
  }
  // The zero fill leaves unwritten public bytes and the device name's terminator at 0.
  DevMode blob(kDevModePublicSize + tail.size(), 0);
  std::copy(tail.begin(), tail.end(), blob.begin() + kDevModePublicSize);
  write_device_name(blob, settings.device_name);
  write_u16(blob, dm::kSpecVersion, kSpecVersion);
  write_u16(blob, dm::kDriverVersion, kDriverVersion);
  write_u16(blob, dm::kSize, static_cast<std::uint16_t>(kDevModePublicSize));
  write_u16(blob, dm::kDriverExtra, static_cast<std::uint16_t>(blob.size() - kDevModePublicSize));
  write_u32(blob, dm::kFields, settings.fields);
  write_i16(blob, dm::kOrientation, settings.orientation);
  write_u16(blob, dm::kPaperSize, settings.paper_size);
  write_i16(blob, dm::kCopies, settings.copies);
  write_i16(blob, dm::kPrintQuality, settings.print_quality);
  write_i16(blob, dm::kColor, settings.color);
  write_i16(blob, dm::kDuplex, settings.duplex);
  write_i16(blob, dm::kYResolution, settings.y_resolution);
  return blob;
}

}  // namespace velno::print
