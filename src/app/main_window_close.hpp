#pragma once
// The two ways out of the program, the main window's close button and
// File → Exit, which end it the same way.
#include "app/handler_context.hpp"

namespace velno {

// With unsaved changes, asks whether to close without saving; anything but
// OK leaves the program running. Otherwise the window's placement is taken
// as it is now and saved, and the loop ends with exit code 0 whatever else
// is open or running.
void close_main_window(HandlerContext& ctx);

}  // namespace velno
