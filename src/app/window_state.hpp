#pragma once
// The main window's placement, kept in window_state.json between runs.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velno {

// In logical pixels (physical pixels divided by the window's scale factor).
struct WindowPlacement {
  std::optional<double> x;       // left edge of the outer frame
  std::optional<double> y;       // top edge of the outer frame
  std::optional<double> width;   // client area
  std::optional<double> height;  // client area
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

// The live placement, shared by start-up and the event loop.
struct SharedWindowPlacement {
  std::mutex mutex;
  WindowPlacement placement;
};

std::filesystem::path window_state_path();

// Strict reading of the file's text: nothing when it is not one JSON object
// with the five members of the right types (other members of plain values are
// ignored), or has a member twice, or an object or array inside it, or
// anything but white space after it.
std::optional<WindowPlacement> parse_window_placement(std::string_view text);

// The size is dropped unless both are finite and at least 100; the position is
// dropped unless both are finite; nothing when no number is left and the
// window was not maximised.
std::optional<WindowPlacement> check_window_placement(WindowPlacement placement);

// The file's text: the five keys in order, two-space indentation, numbers in
// their shortest round-trip form with a fractional part or exponent.
std::string serialize_window_placement(const WindowPlacement& placement);

// Reads and checks window_state.json (read as a settings file: a FIFO, a
// device or a file above the settings files' size limit gives nothing);
// never reports anything.
std::optional<WindowPlacement> load_window_placement();
std::optional<WindowPlacement> load_window_placement_from(const std::filesystem::path& path);

// Writes the placement to window_state.json (creating its folder); a failure is
// one line on standard error: "[window_state] save failed: " and the error.
void save_window_placement(const WindowPlacement& placement);
void save_window_placement_to(const std::filesystem::path& path, const WindowPlacement& placement);

}  // namespace velno
