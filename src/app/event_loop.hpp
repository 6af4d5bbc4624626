#pragma once
// The event loop's handler: the window events of the three windows and the 31
// application events, each handled to completion on the loop's thread.
#include "app/event_queue.hpp"
#include "app/handler_context.hpp"
#include "app/user_event.hpp"
#include "platform/window.hpp"

namespace velno {

// Routes one application event to the handler that owns it.
void handle_user_event(EventLoopState& state, UserEvent&& event);

// Handles an event of one of the program's windows; events of windows the
// state no longer knows are dropped.
void handle_window_event(EventLoopState& state, platform::Window& source, platform::WindowEvent&& event);

// Runs the toolkit's loop with the handlers above until one of them quits,
// then closes the queue (later sends are dropped). Returns the exit code.
int run_event_loop(platform::Toolkit& toolkit, EventQueue& queue, EventLoopState& state);

}  // namespace velno
