#pragma once
// The toolkit on GTK 3 and WebKitGTK, running the GLib main loop.
#include <expected>
#include <memory>
#include <string>

#include "app/toolkit.hpp"

namespace velno::platform {

// Initialises GTK on the calling (main) thread; fails when no display can be opened.
std::expected<std::unique_ptr<Toolkit>, std::string> make_gtk_toolkit();

}  // namespace velno::platform
