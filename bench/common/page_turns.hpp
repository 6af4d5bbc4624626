#pragma once
// Page turns as the viewer makes them, asked of the page server beside a
// background job, for the benchmarks that time the viewer while a job runs.
// A turn is what the viewer asks for a page it has not shown yet: its size,
// then its image fitted to a 1200 × 900 view (a Letter page: 695 × 900).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helper_client/helper_jobs.hpp"

namespace velno::bench {

// What the benchmarks take: --pages N, --turns N (idle ones), --every MS.
struct TurnOptions {
  int pages = 60;
  int turns = 120;
  int every_ms = 250;
};
// Reads the options; false, after the usage line on standard error, for
// anything else.
bool read_turn_options(int argc, char** argv, const char* program, TurnOptions& options);

struct TurnTimes {
  std::vector<double> idle, during;  // ms a turn
  double job_seconds = 0;
  std::string load_before;
  std::string failure;  // the job's, or empty
};

// The benchmark on the document at `document`, turning pages 1, 2, … in
// turn: the page server with its own page helpers as in the program, warmed
// by five turns; `turns` turns with nothing else running, one every
// `every_ms`; then `job` on a thread of its own with the job helpers, a turn
// every `every_ms` until it returns (its failure text, or empty). Ends the
// process with a message when a page is not answered.
TurnTimes time_turns_beside_a_job(const std::filesystem::path& document, const TurnOptions& options,
                                  const std::function<std::string(HelperJobs&)>& job);

// The medians and 90th percentiles of both, their ratio, the job's time and
// the load averages; `what` heads it, `during` labels the turns beside the job.
void print_turn_report(const std::string& what, const char* during, const TurnOptions& options,
                       const TurnTimes& times);

}  // namespace velno::bench
