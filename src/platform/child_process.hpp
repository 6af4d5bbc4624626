#pragma once
// A program of ours started as a child process, with one descriptor of the
// parent's handed to it as descriptor 3 and every other one left behind.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velno::platform {

// How a child ended.
struct ChildExit {
  bool signalled = false;  // killed by a signal rather than ending by itself
  int code = 0;            // the exit status, or the signal's number
};

class ChildProcess {
 public:
  // `program` with `arguments` (after its name) and the parent's environment.
  static std::expected<ChildProcess, std::string> start(const std::filesystem::path& program,
                                                        const std::vector<std::string>& arguments,
                                                        int channel_fd);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs, and waits for it.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // SIGKILL, then waits for the end.
  ChildExit kill();
  // Waits for the end.
  ChildExit wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  bool ended_ = false;
  ChildExit exit_;
};

}  // namespace velno::platform
