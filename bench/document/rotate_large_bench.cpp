// Rotating every page of a large scanned-style document: velno-doc through
// the page helper (as the program does) beside velno-doc --in-process, each a
// whole process, interleaved (the order turns from round to round). The
// document is written first: P pages, each one image of M/P megabytes. Prints
// for each run its wall time, the largest resident set one process of it
// reached, and the peak of the memory the whole process tree held at once
// (the proportional set sizes of velno-doc and its helper, sampled every
// 20 ms, so that the document shared between them counts once), with the load
// averages before and after.
// Usage: bench_rotate_large [--megabytes M] [--pages P] [--rounds R] [--dir D]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../common/bench_process.hpp"
#include "pdf_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

std::string text_option(int argc, char** argv, const char* name, std::string fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// The parent of every process, from /proc.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> parent;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the command may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    parent[std::stoi(name)] = ppid;
  }
  return parent;
}

// The proportional set size of one process in KiB; 0 once it is gone.
long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// The PSS of `root` and every process below it.
long tree_pss_kib(pid_t root) {
  const std::map<pid_t, pid_t> parent = parents();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parent) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  long sum = 0;
  for (const pid_t pid : tree) sum += pss_kib(pid);
  return sum;
}

struct Run {
  double seconds = -1;  // -1: the command failed
  long max_rss_kib = 0;  // the largest resident set of one process of the tree
  long peak_tree_kib = 0;
};

Run run(const Command& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = velno::bench::start_process(command, std::nullopt, /*keep_errors=*/true);
  if (pid < 0) return {};
  Run result;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return {};
    result.peak_tree_kib = std::max(result.peak_tree_kib, tree_pss_kib(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto end = std::chrono::steady_clock::now();
  // wait4's maximum resident set covers the children the process waited for.
  result.max_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.seconds = std::chrono::duration<double>(end - start).count();
  }
  return result;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = velno::bench::size_option(argc, argv, "--megabytes", 800);
  const std::size_t pages = std::max<std::size_t>(1, velno::bench::size_option(argc, argv, "--pages", 400));
  const std::size_t rounds = std::max<std::size_t>(1, velno::bench::size_option(argc, argv, "--rounds", 2));
  const std::string velno_doc = (fs::read_symlink("/proc/self/exe").parent_path() / "velno-doc").string();
  const std::string named_dir = text_option(argc, argv, "--dir", "");
  const fs::path work = named_dir.empty() ? velno::fixture::make_temp_dir("rotate-large") : fs::path(named_dir);
  fs::create_directories(work);
  const std::string input = (work / "large.pdf").string();
  const std::string output = (work / "turned.pdf").string();
  {
    const std::size_t image_bytes = megabytes * 1'000'000 / pages;
    std::fprintf(stderr, "writing %zu pages of %zu bytes each...\n", pages, image_bytes);
    velno::fixture::write_file(input, velno::fixture::large_image_pdf(pages, image_bytes));
  }
  std::printf("%s: %.0f MB, %zu pages; rotate all by 90 degrees, %zu rounds\n", input.c_str(),
              static_cast<double>(fs::file_size(input)) / 1e6, pages, rounds);
  std::printf("load averages before: %s\n", velno::bench::load_averages().c_str());
  const Command through_helper{velno_doc, "rotate", input, output, "--pages", "all", "--degrees", "90"};
  Command in_process = through_helper;
  in_process.push_back("--in-process");
  const std::pair<const char*, const Command*> ways[] = {{"through the helper", &through_helper},
                                                         {"--in-process", &in_process}};
  bool failed = false;
  for (std::size_t round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& [name, command] = ways[(i + round) % 2];
      const Run result = run(*command);
      if (result.seconds < 0) failed = true;
      std::printf("round %zu %-20s %8.1f s  largest process %7.0f MiB  whole tree at once %7.0f MiB%s\n", round + 1,
                  name, result.seconds, mib(result.max_rss_kib), mib(result.peak_tree_kib),
                  result.seconds < 0 ? "  (FAILED)" : "");
      std::fflush(stdout);
      fs::remove(output);
    }
  }
  std::printf("load averages after: %s\n", velno::bench::load_averages().c_str());
  fs::remove(input);
  if (named_dir.empty()) fs::remove_all(work);
  return failed ? 1 : 0;
}
