#pragma once
// Where and how large the main window opens: the saved placement, once its
// own checks are passed, fitted to the monitors the desktop has now, so that
// no saved value can open the window out of sight or larger than a monitor.
#include <optional>
#include <span>

#include "app/window_state.hpp"
#include "platform/window.hpp"

namespace velno {

// The part of the window that must lie on a monitor for the user to reach
// it: its top edge, where the title bar is, this many logical pixels wide and
// at least half as high (some desktops count an invisible shadow above the
// frame as the window's).
inline constexpr double kUsableEdge = 48;

// The placement fitted to the monitors' work areas (the primary's first):
// - a position that leaves less than the window's usable top edge inside
//   every work area is dropped, and the toolkit places the window;
// - a size wider or taller than the work area the window opens on (the one
//   holding most of its top edge, else the primary's) is reduced to it.
// With no monitor known both are dropped. Nothing when no number is left and
// the window was not maximised.
std::optional<WindowPlacement> fit_placement_to_monitors(std::optional<WindowPlacement> placement,
                                                         std::span<const platform::WorkArea> areas);

}  // namespace velno
