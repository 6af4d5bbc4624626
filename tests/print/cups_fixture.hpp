#pragma once
// Points a test program at the private CUPS server the ctest fixture
// "velno_cups" starts (tests/print/cups/cups_fixture.sh, queues in
// cups/queues.txt): CUPS_SERVER and CUPS_SERVERROOT name its folder, LPDEST
// and PRINTER are cleared. Each CUPS client thread reads the variables on its
// first use, so call use_private_cups() before anything talks to CUPS.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velno::testing {

inline std::filesystem::path cups_fixture_dir() { return VELNO_CUPS_DIR; }

// True when the server's socket exists.
inline bool use_private_cups() {
  static const bool running = [] {
    const std::filesystem::path dir = cups_fixture_dir();
    ::setenv("CUPS_SERVER", (dir / "run" / "cups.sock").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (dir / "client").c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    std::error_code ec;
    return std::filesystem::exists(dir / "run" / "cups.sock", ec);
  }();
  return running;
}

// Where a queue with an ASCII name writes its jobs (empty, mode 0644, at start).
inline std::filesystem::path cups_output_file(std::string_view queue) {
  return cups_fixture_dir() / "out" / (std::string(queue) + ".pdf");
}

}  // namespace velno::testing

// Skips the test when the server could not be started because the tests do
// not run as root; as root a missing server is a failure.
#define VELNO_REQUIRE_CUPS()                                                            \
  if (!::velno::testing::use_private_cups()) {                                          \
    if (::geteuid() == 0) GTEST_FAIL() << "the private CUPS server is not running";     \
    GTEST_SKIP() << "the private CUPS server needs root";                               \
  }
