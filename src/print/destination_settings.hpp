#pragma once
// How a destination takes a settings blob: every field checked against what
// the destination supports, falling back to its default; the public fields
// win over the private options; the geometry a device reports for the result.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/devmode.hpp"
#include "print/printer_facts.hpp"

namespace velno::print {

// Dots per inch used when a destination names no resolution.
inline constexpr int kFallbackDpi = 300;

// The settings the destination uses for `base`, or its defaults without one.
// Every public field is set in the result and the options agree with them.
// A black-and-white request is always kept, so it never prints in colour.
DevModeSettings resolve_settings(const DestinationFacts& facts, const DevModeSettings* base);

// "600dpi", or "600x300dpi" when the two differ.
std::string resolution_text(int x, int y);
// Reads the texts resolution_text writes; nothing for others.
std::optional<std::pair<int, int>> parse_resolution(std::string_view text);
// The resolution the public fields ask for, when both are set and positive.
std::optional<std::pair<int, int>> settings_resolution(const DevModeSettings& settings);

// The device's geometry for resolved settings: the paper in the oriented
// direction (landscape turns the sheet: its top margin becomes the left),
// at the settings' resolution. Sizes are 0 without a known paper.
DeviceCaps device_caps(const DestinationFacts& facts, const DevModeSettings& resolved);

// The options a job sends for resolved settings: copies; the orientation of
// its sheets, no scaling and one page a sheet, whatever the queue's defaults
// (the sheets are drawn as they print); and every option of the settings
// except the paper, which the print system adds from the media entry itself
// (a borderless entry needs its margins, not just its name).
std::vector<CupsOption> job_options(const DevModeSettings& resolved);

// The media entry nearest to a paper a dialog reports (sizes in hundredths of
// a millimetre): the entry of that name, else one within 1 mm in both sides
// whose borderlessness agrees, else any within 1 mm; nothing when none is.
std::optional<MediaEntry> find_media(const std::vector<MediaEntry>& media, std::string_view name,
                                     std::int32_t width, std::int32_t length, bool borderless);

}  // namespace velno::print
