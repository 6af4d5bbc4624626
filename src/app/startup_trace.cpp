/*
 * Writes startup timing lines to stderr, but only when VELNO_STARTUP_TRACE is exactly "1". The
 * variable is read once per process.
 */
#include "app/startup_trace.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velno {

bool startup_trace_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("VELNO_STARTUP_TRACE");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return enabled;
}

void mark_startup(std::string_view phase, std::string_view detail) {
  if (!startup_trace_enabled()) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds on the wall clock. For example, 2 s and 5 ns give 2000000005.
  const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
  std::string line = "[startup] " + std::to_string(ns) + ' ' + std::string(phase);
  if (!detail.empty()) line += ' ' + std::string(detail);
  line += '\n';
  // The whole line goes out in a single fwrite, so lines from different threads are less likely to
  // interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace velno
