/*
 * Starts commands as child processes, and in run_process waits for them to take their wall time
 * and peak memory; the rest are small shared helpers: load averages, a numeric option, a median,
 * and the default documents with a check that they exist.
 */
#include "bench_process.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace velno::bench {

pid_t start_process(const std::vector<std::string>& command, const std::optional<cpu_set_t>& cpus,
                    bool keep_errors) {
  // Built before fork, so the child only has to exec; the pointers refer into `command`'s strings,
  // and the list ends with the null that execvp requires.
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // The parent and a failed fork (-1) return here; only the child, whose pid is 0, goes on.
  if (pid != 0) return pid;
  if (cpus) sched_setaffinity(0, sizeof(*cpus), &*cpus);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  if (!keep_errors) dup2(null, 2);
  execvp(argv[0], argv.data());
  // Reached only when execvp fails; 127 is a non-zero exit, so run_process counts the run as
  // failed.
  _exit(127);
}

ProcessRun run_process(const std::vector<std::string>& command,
                       const std::optional<cpu_set_t>& cpus) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = start_process(command, cpus);
  if (pid < 0) return {};
  int status = 0;
  rusage usage{};
  // wait4 returns the child's resource usage along with its status; on Linux ru_maxrss is in
  // kilobytes.
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  // A signal or a non-zero exit gives the defaults, ms -1 and peak -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

std::string load_averages() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::size_t size_option(int argc, char** argv, const char* name, std::size_t fallback) {
  // Stops one short of the end, so a name in the last place counts as absent; the first match
  // wins, and a non-numeric value reads as 0.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtoul(argv[i + 1], nullptr, 10);
  }
  return fallback;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // For example, {3, 1, 2} sorts to 1 2 3 and gives 2, while {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

// The one PDF a documentation package installs in its folder, or the folder
// itself when it holds none (reported as missing by documents_present).
std::string pdf_in(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".pdf") return entry.path().string();
  }
  return folder;
}

}  // namespace

std::vector<std::string> default_page_documents() {
  return {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", pdf_in("/usr/share/doc/shared-mime-info")};
}

bool documents_present(const char* program, const std::vector<std::string>& pdfs) {
  for (const std::string& pdf : pdfs) {
    if (!std::filesystem::is_regular_file(pdf)) {
      std::fprintf(stderr, "%s: no PDF at %s (install libtasn1-doc and shared-mime-info, or name files)\n", program,
                   pdf.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace velno::bench
