#pragma once
// Time marks of the start-up phases, for the start-up benchmark. With
// VELNO_STARTUP_TRACE=1 each mark is one standard-error line
// "[startup] <wall-clock ns> <phase>", the time read from the system's real-time
// clock so that a caller outside the process can subtract its own start;
// otherwise marking costs one flag test.
#include <string_view>

namespace velno {

bool startup_trace_enabled();

void mark_startup(std::string_view phase, std::string_view detail = {});

// The mark "message <kind>" for a page message: its kind only, never its
// payload (which may hold a password); "?" when the text is no message.
void mark_page_message(std::string_view text);

}  // namespace velno
