#pragma once
// What the benchmarks that time whole processes share: one run of a command
// with its output discarded, its wall time and its peak memory, and medians.
#include <sched.h>
#include <sys/types.h>

#include <cstddef>

#include <optional>
#include <string>
#include <vector>

namespace velno::bench {

struct ProcessRun {
  double ms = -1;          // wall time; -1 when the command failed
  long peak_rss_kib = -1;  // the largest resident set the process reached
};

// Runs `command` (no shell) with standard output and error discarded, bound
// to `cpus` when given.
ProcessRun run_process(const std::vector<std::string>& command,
                       const std::optional<cpu_set_t>& cpus = std::nullopt);

// Starts `command` (no shell) with standard output discarded, and standard
// error too unless `keep_errors`, bound to `cpus` when given; -1 when it
// cannot fork.
pid_t start_process(const std::vector<std::string>& command, const std::optional<cpu_set_t>& cpus = std::nullopt,
                    bool keep_errors = false);

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg has them.
std::string load_averages();

// The number after `name` on the command line, else `fallback`.
std::size_t size_option(int argc, char** argv, const char* name, std::size_t fallback);

// The median; -1 for none.
double median(std::vector<double> values);

// The documents the page benchmarks read when none is named: the libtasn1
// manual (libtasn1-doc) and the MIME database document (shared-mime-info).
std::vector<std::string> default_page_documents();

// True when every one of `pdfs` is a file; otherwise says which is not, as
// `program`, on standard error.
bool documents_present(const char* program, const std::vector<std::string>& pdfs);

}  // namespace velno::bench
