// Start-up time marks: one line each, page messages by their kind alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "base/startup_trace.hpp"

namespace velno {
namespace {

TEST(StartupTrace, MarksAreOneLineAndShowNoPayload) {
  // The switch is read once, at the first mark of the process.
  ::setenv("VELNO_STARTUP_TRACE", "1", 1);
  ASSERT_TRUE(startup_trace_enabled());
  ::testing::internal::CaptureStderr();
  mark_startup("window");
  mark_startup("request", "velno://localhost/index.html\n\x01");
  mark_page_message(R"({"payload":{"password":"hunter2"},"kind":"pdf-password"})");
  mark_page_message("not a message");
  mark_page_message(R"({"kind":7})");
  const std::string out = ::testing::internal::GetCapturedStderr();
  const std::regex expected(
      "\\[startup\\] \\d+ window\n"
      "\\[startup\\] \\d+ request velno://localhost/index.html\\?\\?\n"
      "\\[startup\\] \\d+ message pdf-password\n"
      "\\[startup\\] \\d+ message \\?\n"
      "\\[startup\\] \\d+ message \\?\n");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

}  // namespace
}  // namespace velno
