#pragma once
// The desktop's close request for a window while another window holds the
// toolkit's grab (a modal dialog, a popup list): GTK drops it. For a window
// marked with answer_close_over_grabs the request is carried out instead:
// a dialog of that window is answered as closed and a popup of it goes, then
// the window gets the close request (which the event gate holds while the
// dialog's section is open, and delivers after it). Other windows keep the
// toolkit's way.
#include <gtk/gtk.h>

namespace velno::platform {

// Once, after the toolkit started: every event passes through here first.
void install_close_request_handler();
void answer_close_over_grabs(GtkWindow* window);

}  // namespace velno::platform
