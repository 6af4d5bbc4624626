#pragma once
// How the main window's moves, resizes and closing update its live placement.
// Physical pixels are divided by the window's scale factor `s`.
#include "app/window_state.hpp"
#include "platform/window.hpp"

namespace velno {

void placement_moved(WindowPlacement& placement, double x, double y, double s);
void placement_resized(WindowPlacement& placement, double width, double height, double s);
// Every field from the window as it is when its close request is accepted;
// a minimised window keeps the position and size of `live`, the last it had
// on the screen, where it stands again once restored.
WindowPlacement placement_at_close(const WindowPlacement& live, const platform::WindowGeometry& window);

}  // namespace velno
