/*
 * Resolves a settings blob against one destination's facts. resolve_settings starts from the
 * destination's defaults, lets each public field of the blob replace a default when its value is
 * valid for the destination, lets the private options fill only what the public fields left unset,
 * and finally rewrites the colour, sides and resolution options from the resulting public fields.
 * device_caps turns resolved settings into pixel geometry for the chosen paper and orientation,
 * job_options turns them into the options a job sends, and find_media maps a dialog's paper back
 * to a media entry. Paper sizes and margins are in hundredths of a millimetre.
 */
#include "print/destination_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velno::print {
namespace {

// settings_resolution needs both bits set, while apply_private_options treats either bit alone as
// the public resolution being set.
constexpr std::uint32_t kResolutionFields = kFieldPrintQuality | kFieldYResolution;
// IPP's orientation-requested values.
constexpr const char* kIppPortrait = "3";
constexpr const char* kIppLandscape = "4";

// Yields an empty view when the destination names no default, so callers can compare it or test
// empty() without a separate lookup; the view points into facts.
std::string_view default_of(const DestinationFacts& facts, std::string_view name) {
  auto it = facts.defaults.find(name);
  return it == facts.defaults.end() ? std::string_view() : std::string_view(it->second);
}

// An explicit monochrome mode wins; "color" gives colour outright; any other mode, including an
// empty default, becomes colour only when the destination lists colour. Example: mode "auto" on a
// printer listing "color" gives kColorColor.
std::int16_t color_for_mode(const DestinationFacts& facts, std::string_view mode) {
  if (mode == "monochrome" || mode == "process-monochrome" || mode == "bi-level") return kColorMonochrome;
  if (mode == "color" || facts.supports("print-color-mode", "color")) return kColorColor;
  return kColorMonochrome;
}

// Any other color value yields an empty text, which set_option refuses, so the existing option is
// left unchanged.
std::string_view mode_for_color(std::int16_t color) {
  return color == kColorMonochrome ? "monochrome" : color == kColorColor ? "color" : "";
}

// Anything else, including an empty or unknown text, counts as one-sided.
std::int16_t duplex_for_sides(std::string_view sides) {
  if (sides == "two-sided-long-edge") return kDuplexLongEdge;
  if (sides == "two-sided-short-edge") return kDuplexShortEdge;
  return kDuplexSimplex;
}

// Unknown duplex values give an empty text, which supports() rejects and set_option refuses.
std::string_view sides_for_duplex(std::int16_t duplex) {
  switch (duplex) {
    case kDuplexSimplex: return "one-sided";
    case kDuplexLongEdge: return "two-sided-long-edge";
    case kDuplexShortEdge: return "two-sided-short-edge";
    default: return "";
  }
}

// Negative values become 0 and large ones saturate. Example: 40000 becomes 32767.
std::int16_t clamp_to_i16(int value) {
  return static_cast<std::int16_t>(std::clamp(value, 0, int{std::numeric_limits<std::int16_t>::max()}));
}

// Sets the public paper id and the media option together, so the two always name the same entry.
void set_paper(DevModeSettings& out, const MediaEntry& entry) {
  out.fields |= kFieldPaperSize;
  out.paper_size = entry.id;
  out.set_option("media", entry.name);
}

// Sets both resolution bits; print_quality carries the x resolution in dpi.
void set_resolution(DevModeSettings& out, std::pair<int, int> dpi) {
  out.fields |= kResolutionFields;
  out.print_quality = clamp_to_i16(dpi.first);
  out.y_resolution = clamp_to_i16(dpi.second);
}

// Assigns out.fields outright, so it must run first; every later step only adds bits. Orientation
// becomes landscape only when the default text is exactly "landscape".
void apply_defaults(const DestinationFacts& facts, DevModeSettings& out) {
  out.fields = kFieldOrientation | kFieldCopies | kFieldColor | kFieldDuplex;
  out.orientation = default_of(facts, "orientation-requested") == "landscape" ? kOrientLandscape : kOrientPortrait;
  out.copies = 1;
  out.color = color_for_mode(facts, default_of(facts, "print-color-mode"));
  out.duplex = duplex_for_sides(default_of(facts, "sides"));
  // Copies every allow-listed default; set_option drops any value that is not plain.
  for (std::string_view name : kAllowedOptionNames) {
    if (auto value = default_of(facts, name); !value.empty()) out.set_option(name, std::string(value));
  }
  // The media default may name no known entry, so it is removed here and set_paper adds it back
  // from the entry actually chosen.
  out.remove_option("media");
  const MediaEntry* paper = facts.media_by_name(default_of(facts, "media"));
  // When the default names no entry, the first listed media is used; with no media at all the
  // paper bit stays clear.
  if (paper == nullptr && !facts.media.empty()) paper = &facts.media.front();
  if (paper != nullptr) set_paper(out, *paper);
  if (auto dpi = parse_resolution(default_of(facts, "printer-resolution"))) set_resolution(out, *dpi);
}

// A public field replaces the default only when its bit is set and the destination takes its
// value; otherwise the default from apply_defaults stays. Example: copies 10 with max_copies 5
// gives 5.
void apply_public_fields(const DestinationFacts& facts, const DevModeSettings& base, DevModeSettings& out) {
  if (base.has(kFieldOrientation) &&
      (base.orientation == kOrientPortrait || base.orientation == kOrientLandscape)) {
    out.orientation = base.orientation;
  }
  if (base.has(kFieldPaperSize)) {
    // An id of 0 or one the destination does not list keeps the default paper.
    if (const MediaEntry* paper = facts.media_by_id(base.paper_size)) set_paper(out, *paper);
  }
  if (base.has(kFieldCopies) && base.copies >= 1) {
    out.copies = facts.max_copies ? static_cast<std::int16_t>(std::min<std::int32_t>(base.copies, *facts.max_copies))
                                  : base.copies;
  }
  // Monochrome is always accepted; colour only when the destination lists it.
  if (base.has(kFieldColor) &&
      (base.color == kColorMonochrome ||
       (base.color == kColorColor && facts.supports("print-color-mode", "color")))) {
    out.color = base.color;
  }
  if (base.has(kFieldDuplex) && facts.supports("sides", sides_for_duplex(base.duplex))) out.duplex = base.duplex;
  // Needs both resolution bits and an exact text match, so 600x300 is taken only when "600x300dpi"
  // is listed.
  if (auto dpi = settings_resolution(base);
      dpi && facts.supports("printer-resolution", resolution_text(dpi->first, dpi->second))) {
    set_resolution(out, *dpi);
  }
}

// Private options count only where the base leaves the matching public field unset.
void apply_private_options(const DestinationFacts& facts, const DevModeSettings& base, DevModeSettings& out) {
  for (const CupsOption& o : base.options) {
    if (o.name == "media") {
      const MediaEntry* paper = facts.media_by_name(o.value);
      // Applies only when no public paper is given and the name matches a known entry.
      if (!base.has(kFieldPaperSize) && paper != nullptr) set_paper(out, *paper);
    } else if (o.name == "print-color-mode") {
      // Monochrome is accepted even when the destination does not list it.
      if (!base.has(kFieldColor) && (o.value == "monochrome" || facts.supports(o.name, o.value))) {
        out.color = color_for_mode(facts, o.value);
      }
    } else if (o.name == "sides") {
      if (!base.has(kFieldDuplex) && facts.supports(o.name, o.value)) out.duplex = duplex_for_sides(o.value);
    } else if (o.name == "printer-resolution") {
      auto dpi = parse_resolution(o.value);
      // Either public resolution bit blocks the option, even though only one of them is set.
      if (!(base.fields & kResolutionFields) && dpi && facts.supports(o.name, o.value)) set_resolution(out, *dpi);
    } else if (facts.supports(o.name, o.value)) {
      out.set_option(o.name, o.value);
    }
  }
}

// 2540 hundredths of a millimetre make an inch. Example: 21000 (210 mm) at 300 dpi is 6300000 /
// 2540 = 2480.3, so 2480 pixels.
std::int32_t to_pixels(std::int32_t hundredths_mm, int dpi) {
  const double pixels = std::round(static_cast<double>(hundredths_mm) * dpi / 2540.0);
  return static_cast<std::int32_t>(std::clamp(pixels, -2147483648.0, 2147483647.0));
}

// 100 hundredths is 1 mm of tolerance on each side, independently.
bool within_a_millimetre(const MediaEntry& e, std::int32_t width, std::int32_t length) {
  return std::abs(e.width - width) <= 100 && std::abs(e.length - length) <= 100;
}

bool is_borderless(const MediaEntry& e) { return e.left == 0 && e.right == 0 && e.top == 0 && e.bottom == 0; }

}  // namespace

// An empty value never counts, so the empty texts from mode_for_color and sides_for_duplex are
// never supported.
bool DestinationFacts::supports(std::string_view option, std::string_view value) const {
  auto it = supported.find(option);
  if (it == supported.end() || value.empty()) return false;
  return std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

const MediaEntry* DestinationFacts::media_by_id(std::uint16_t id) const {
  // Paper id 0 never matches any entry.
  if (id == 0) return nullptr;
  auto it = std::find_if(media.begin(), media.end(), [&](const MediaEntry& e) { return e.id == id; });
  return it == media.end() ? nullptr : &*it;
}

const MediaEntry* DestinationFacts::media_by_name(std::string_view name) const {
  // An empty name never matches; with duplicate names the first entry wins.
  if (name.empty()) return nullptr;
  auto it = std::find_if(media.begin(), media.end(), [&](const MediaEntry& e) { return e.name == name; });
  return it == media.end() ? nullptr : &*it;
}

std::string resolution_text(int x, int y) {
  return x == y ? std::to_string(x) + "dpi" : std::to_string(x) + "x" + std::to_string(y) + "dpi";
}

// Strips "dpi" and splits at the first 'x'; without one, both axes take the same number. Each part
// must be wholly digits in 1..32767. Example: "600x300dpi" gives (600, 300), "600dpi" gives (600,
// 600), and "x600dpi", "0dpi" and "600x300x2dpi" give nothing.
std::optional<std::pair<int, int>> parse_resolution(std::string_view text) {
  if (!text.ends_with("dpi")) return std::nullopt;
  text.remove_suffix(3);
  auto number = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value <= 0 ||
        value > std::numeric_limits<std::int16_t>::max()) {
      return std::nullopt;
    }
    return value;
  };
  const std::size_t cross = text.find('x');
  auto x = number(text.substr(0, cross));
  auto y = cross == std::string_view::npos ? x : number(text.substr(cross + 1));
  if (!x || !y) return std::nullopt;
  return std::pair(*x, *y);
}

std::optional<std::pair<int, int>> settings_resolution(const DevModeSettings& s) {
  // A zero or negative value is not a resolution, so settings with those values report none even
  // when both bits are set.
  if ((s.fields & kResolutionFields) != kResolutionFields || s.print_quality <= 0 || s.y_resolution <= 0) {
    return std::nullopt;
  }
  return std::pair(int{s.print_quality}, int{s.y_resolution});
}

// The steps must run in this order: defaults, then public fields, then private options, then the
// options rewritten from the final public fields.
DevModeSettings resolve_settings(const DestinationFacts& facts, const DevModeSettings* base) {
  DevModeSettings out;
  out.device_name = facts.printer;
  apply_defaults(facts, out);
  if (base != nullptr) {
    apply_public_fields(facts, *base, out);
    apply_private_options(facts, *base, out);
  }
  // The options follow the public fields.
  out.set_option("print-color-mode", std::string(mode_for_color(out.color)));
  // The sides option is written only when the destination lists sides at all.
  if (facts.supported.contains("sides")) out.set_option("sides", std::string(sides_for_duplex(out.duplex)));
  if (auto dpi = settings_resolution(out)) out.set_option("printer-resolution", resolution_text(dpi->first, dpi->second));
  return out;
}

DeviceCaps device_caps(const DestinationFacts& facts, const DevModeSettings& resolved) {
  // Uses 300 dpi on both axes when the settings give no usable resolution.
  auto dpi = settings_resolution(resolved).value_or(std::pair(kFallbackDpi, kFallbackDpi));
  const MediaEntry* paper = resolved.has(kFieldPaperSize) ? facts.media_by_id(resolved.paper_size) : nullptr;
  MediaEntry sheet = paper != nullptr ? *paper : MediaEntry{};
  // In landscape the entry is rebuilt with width and length exchanged and the margins moved a
  // quarter turn, and the dpi axes are swapped so x still runs across the turned sheet.
  if (resolved.has(kFieldOrientation) && resolved.orientation == kOrientLandscape) {
    sheet = MediaEntry{sheet.id, sheet.name, sheet.length, sheet.width, sheet.top, sheet.bottom, sheet.right, sheet.left};
    std::swap(dpi.first, dpi.second);
  }
  // Without a known paper all sizes are 0, but the resolution is still reported.
  if (paper == nullptr) return DeviceCaps{0, 0, 0, 0, 0, 0, dpi.first, dpi.second};
  // Example: a 21000 x 29700 sheet with 500 margins at 300 dpi gives 2480 x 3508 pixels, an offset
  // of 59 and a printable width of 2362.
  return DeviceCaps{
      to_pixels(sheet.width, dpi.first),
      to_pixels(sheet.length, dpi.second),
      to_pixels(sheet.left, dpi.first),
      to_pixels(sheet.top, dpi.second),
      to_pixels(sheet.width - sheet.left - sheet.right, dpi.first),
      to_pixels(sheet.length - sheet.top - sheet.bottom, dpi.second),
      dpi.first,
      dpi.second,
  };
}

std::vector<CupsOption> job_options(const DevModeSettings& resolved) {
  std::vector<CupsOption> options;
  // Zero or negative copies are sent as 1.
  options.push_back({"copies", std::to_string(std::max<int>(resolved.copies, 1))});
  // The sheets are drawn as they are to print: turned or not, one page each
  // at the paper's size. Said outright, so that no default of the queue
  // turns, scales or gathers them.
  options.push_back({"orientation-requested", resolved.has(kFieldOrientation) && resolved.orientation == kOrientLandscape
                                                  ? kIppLandscape
                                                  : kIppPortrait});
  options.push_back({"print-scaling", "none"});
  options.push_back({"number-up", "1"});
  // The options keep their allow-list order behind the fixed four.
  for (const CupsOption& o : resolved.options) {
    if (o.name != "media") options.push_back(o);
  }
  return options;
}

std::optional<MediaEntry> find_media(const std::vector<MediaEntry>& media, std::string_view name,
                                     std::int32_t width, std::int32_t length, bool borderless) {
  // Each pass takes the first matching entry in media order.
  auto first = [&](auto&& pred) -> std::optional<MediaEntry> {
    auto it = std::find_if(media.begin(), media.end(), pred);
    return it == media.end() ? std::nullopt : std::optional(*it);
  };
  // A name match ignores the sizes entirely; an empty name skips this pass.
  if (auto named = first([&](const MediaEntry& e) { return !name.empty() && e.name == name; })) return named;
  if (auto same = first([&](const MediaEntry& e) {
        return within_a_millimetre(e, width, length) && is_borderless(e) == borderless;
      })) {
    return same;
  }
  return first([&](const MediaEntry& e) { return within_a_millimetre(e, width, length); });
}

}  // namespace velno::print
