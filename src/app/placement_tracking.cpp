/*
 * Turns the main window's geometry in physical pixels into the logical placement that is saved:
 * moves and resizes update the live copy as they happen, and closing takes one last reading from
 * the window.
 */
#include "app/placement_tracking.hpp"

namespace velno {

void placement_moved(WindowPlacement& placement, double x, double y, double s) {
  placement.x = x / s;
  placement.y = y / s;
}

void placement_resized(WindowPlacement& placement, double width, double height, double s) {
  placement.width = width / s;
  placement.height = height / s;
}

WindowPlacement placement_at_close(const WindowPlacement& live, const platform::WindowGeometry& window) {
  WindowPlacement placement = live;
  // Only maximized is read from a minimised window; its own coordinates and size are left out.
  if (!window.minimized) {
    placement_moved(placement, window.x, window.y, window.scale);
    placement_resized(placement, window.width, window.height, window.scale);
  }
  placement.maximized = window.maximized;
  return placement;
}

}  // namespace velno
