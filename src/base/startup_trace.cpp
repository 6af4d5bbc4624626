/*
 * Writes time-stamped start-up marks to standard error when the environment turns tracing on. The
 * environment is read once; after that, each call tests the cached flag. mark_page_message reduces
 * a JSON page message to its kind before writing it as a mark.
 */
#include "base/startup_trace.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace velno {

bool startup_trace_enabled() {
  // The static is set once, on the first call, so a later change to the environment has no effect.
  // Only the exact text "1" turns tracing on.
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
  // Example: tv_sec 2 and tv_nsec 5 give 2000000005.
  const long long ns = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
  std::string line = "[startup] " + std::to_string(ns) + ' ' + std::string(phase);
  if (!detail.empty()) {
    line += ' ';
    // Control characters (a NUL too) are shown as '?', so a mark stays one line.
    for (const char c : detail) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  line += '\n';
  // The line goes out in a single fwrite.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void mark_page_message(std::string_view text) {
  if (!startup_trace_enabled()) return;
  // With exceptions off, text that does not parse gives a discarded value, which is no object and
  // so is marked "?".
  const auto message = nlohmann::json::parse(text, nullptr, false);
  const bool known = message.is_object() && message.contains("kind") && message["kind"].is_string();
  // Only the first 40 bytes of the kind are kept.
  const std::string kind = known ? message["kind"].get<std::string>().substr(0, 40) : "?";
  mark_startup("message", kind);
}

}  // namespace velno
