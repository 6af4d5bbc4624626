#pragma once
// Runs one of the build's programs as a process, for the tests of the
// command-line harnesses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velno::testing {

struct ProgramRun {
  int exit_code = -1;  // -1: it did not end normally
  std::string out;     // standard output
  std::string err;     // standard error, unless the command sends it elsewhere
};

// `command` is a shell command line whose arguments the caller has quoted.
inline ProgramRun run_program(const std::string& command) {
  ProgramRun run;
  char err_name[] = "/tmp/velno-program-err-XXXXXX";
  const int err_fd = ::mkstemp(err_name);
  if (err_fd < 0) return run;
  ::close(err_fd);
  FILE* pipe = ::popen((command + " 2>'" + err_name + "'").c_str(), "r");
  if (pipe != nullptr) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* err = std::fopen(err_name, "r")) {
      while ((got = std::fread(buffer, 1, sizeof buffer, err)) > 0) run.err.append(buffer, got);
      std::fclose(err);
    }
  }
  std::remove(err_name);
  return run;
}

}  // namespace velno::testing
