/*
 * Starts and stops a private CUPS server in a given folder through the shared fixture script and
 * points this process's CUPS clients at it. It also waits on queues with lpstat, reads command
 * output through a pipe and page counts through pdfinfo, and makes the temporary folder.
 */
#include "private_cups.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace velno::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixture = VELNO_SOURCE_DIR "/tests/print/cups/cups_fixture.sh";
constexpr const char* kQueues = VELNO_SOURCE_DIR "/tests/print/cups/queues.txt";

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

std::string shell_output(const std::string& command) {
  std::string out;
  // The deleter, pclose, closes the pipe and waits for the command once reading ends.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

int pdf_pages(const fs::path& pdf) {
  const std::string info = shell_output("pdfinfo " + quoted(pdf) + " 2>/dev/null");
  const std::size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  // Skips the six characters of "Pages:", and atoi passes over the spaces after them, so "Pages:
  // 12" gives 12.
  return std::atoi(info.c_str() + at + 6);
}

WorkFolder::WorkFolder() {
  char name[] = "/tmp/velno-bench.XXXXXX";
  // On failure path_ stays empty, so the destructor removes nothing.
  if (mkdtemp(name) == nullptr) return;
  path_ = name;
  // The server's filters run as lp and read the spool inside.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

PrivateCups::~PrivateCups() {
  // Only a server whose start succeeded is stopped.
  if (started_) std::system(("bash " + quoted(kFixture) + " stop " + quoted(dir_)).c_str());
}

bool PrivateCups::start() {
  started_ = std::system(("bash " + quoted(kFixture) + " start " + quoted(dir_) + " " + quoted(kQueues) +
                          " >/dev/null")
                             .c_str()) == 0;
  if (!started_) return false;
  setenv("CUPS_SERVER", (dir_ / "run/cups.sock").c_str(), 1);
  setenv("CUPS_SERVERROOT", (dir_ / "client").c_str(), 1);
  // LPDEST and PRINTER name a default destination; clearing them leaves none inherited from the
  // caller's environment.
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  return true;
}

fs::path PrivateCups::output(const std::string& queue) const { return dir_ / "out" / (queue + ".pdf"); }

bool PrivateCups::wait_idle(const std::string& queue) const {
  // 1200 checks 50 ms apart, about a minute in all; lpstat -o prints nothing once the queue holds
  // no jobs.
  for (int i = 0; i < 1200; ++i) {
    if (shell_output("lpstat -o " + queue + " 2>/dev/null").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace velno::bench
