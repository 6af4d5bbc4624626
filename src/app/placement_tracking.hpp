#pragma once
// How the main window's moves, resizes and closing update its live placement.
// Physical pixels are divided by the window's scale factor `s`.
#include "app/window_state.hpp"
#include "platform/window.hpp"

namespace velno {

void placement_moved(WindowPlacement& placement, double x, double y, double s);
void placement_resized(WindowPlacement& placement, double width, double height, double s);
// Every field from the window as it is when its close request is accepted.
WindowPlacement placement_at_close(const platform::WindowGeometry& window);

}  // namespace velno
