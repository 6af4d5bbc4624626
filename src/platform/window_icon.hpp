#pragma once
// The program's window icon, carried inside the program.
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velno::platform {

// A new reference to the icon, or null when it cannot be decoded.
GdkPixbuf* load_window_icon();

}  // namespace velno::platform
