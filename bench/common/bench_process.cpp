#include "bench_process.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace velno::bench {

ProcessRun run_process(const std::vector<std::string>& command,
                       const std::optional<cpu_set_t>& cpus) {
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (cpus) sched_setaffinity(0, sizeof(*cpus), &*cpus);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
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
