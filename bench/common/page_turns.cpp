/*
 * Times page turns against an in-process page server. ask sends one request and waits for its
 * answer, turn_to times a page's size and image requests together, and turn_pages repeats turns on
 * a fixed schedule. time_turns_beside_a_job warms the server, records idle turns, and then turns
 * pages while a job runs on another thread. print_turn_report sums both sets up as percentiles and
 * ratios.
 */
#include "page_turns.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "app/protocol/page_server.hpp"
#include "helper_client/helper_process_jobs.hpp"
#include "helper_client/page_helpers.hpp"
#include "image/worker_pool.hpp"

namespace velno::bench {
namespace {

using Clock = std::chrono::steady_clock;

Response ask(PageServer& server, const std::string& target) {
  // The handler may answer on any thread; get() blocks until the callback has set the value, so
  // `answer` outlives its use.
  std::promise<Response> answer;
  std::future<Response> answered = answer.get_future();
  server.handle(request_from_uri("GET", target),
                [&answer](Response response) { answer.set_value(std::move(response)); });
  return answered.get();
}

// The value below which `share` of the values lie (nearest rank); -1 for none.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  // Nearest rank: ten values at 0.9 give ceil(9) = 9, the ninth smallest, and five at 0.5 give
  // ceil(2.5) = 3, the middle one; the clamp turns share 0 into rank 1.
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// The machine's load averages over 1, 5 and 15 minutes.
std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// One turn; the time in ms, or -1 when a request failed.
double turn_to(PageServer& server, int page) {
  const std::string number = std::to_string(page);
  const auto start = Clock::now();
  if (ask(server, "/pdfium/page.json?page=" + number).status != 200) return -1;
  if (ask(server, "/pdfium/page.png?page=" + number + "&w=695&h=900").status != 200) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A turn every `every_ms` until `stop` says so, or `turns` are done when it
// is null; their times.
std::vector<double> turn_pages(PageServer& server, int pages, int every_ms, int turns,
                               const std::atomic<bool>* stop) {
  std::vector<double> times;
  auto next = Clock::now();
  // With `stop` the count is unbounded and the flag is checked before each turn, so a turn already
  // under way when the job ends is still timed; pages cycle, so with 60 pages turn k = 60 asks for
  // page 1 again.
  for (int k = 0; stop ? !stop->load() : k < turns; ++k) {
    std::this_thread::sleep_until(next);
    // The schedule advances from the previous target, not from when a turn ended, so after a turn
    // slower than `every_ms` the next starts at once; `every_ms` 0 turns back to back.
    next += std::chrono::milliseconds(every_ms);
    const double ms = turn_to(server, k % pages + 1);
    if (ms < 0) {
      std::fprintf(stderr, "page %d was not answered\n", k % pages + 1);
      // A failed turn ends the process with status 1.
      std::exit(1);
    }
    times.push_back(ms);
  }
  return times;
}

void print_turn_header() {
  std::printf("%-22s %6s %10s %10s %10s\n", "page turns", "turns", "median", "p90", "max");
}

void print_turn_row(const char* label, const std::vector<double>& times) {
  std::printf("%-22s %6zu %10.1f %10.1f %10.1f\n", label, times.size(), percentile(times, 0.5),
              percentile(times, 0.9), times.empty() ? -1.0 : *std::max_element(times.begin(), times.end()));
}

}  // namespace

bool read_turn_options(int argc, char** argv, const char* program, TurnOptions& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    // A value counts only when one follows the flag; atoi's 0 or a negative number becomes 1, so
    // --every -5 sets 1 ms, while a flag in the last place gets 0 and falls through to the usage
    // line.
    const int value = i + 1 < argc ? std::max(1, std::atoi(argv[i + 1])) : 0;
    if (value > 0 && arg == "--pages") {
      options.pages = value;
    } else if (value > 0 && arg == "--turns") {
      options.turns = value;
    } else if (value > 0 && arg == "--every") {
      options.every_ms = value;
    } else {
      std::fprintf(stderr, "usage: %s [--pages N] [--turns N] [--every MS]\n", program);
      return false;
    }
  }
  return true;
}

TurnTimes time_turns_beside_a_job(const std::filesystem::path& document, const TurnOptions& options,
                                  const std::function<std::string(HelperJobs&)>& job) {
  TurnTimes times;
  times.load_before = load_average();
  auto state = std::make_shared<DocumentState>();
  state->path = document;
  const std::filesystem::path helper = helper_program_beside_executable();
  PageServer server(state, std::make_shared<PageHelpers>(PageHelperSetup{helper}));
  auto jobs = HelperProcessJobs::for_jobs(helper);
  turn_pages(server, options.pages, 0, 5, nullptr);  // the helper started and the file cached

  times.idle = turn_pages(server, options.pages, options.every_ms, options.turns, nullptr);

  std::atomic<bool> done{false};
  const auto start = Clock::now();
  // `done` is atomic because turn_pages polls it from this thread; `times.failure` is read only
  // after the join below.
  std::thread running([&] {
    times.failure = job(*jobs);
    done = true;
  });
  times.during = turn_pages(server, options.pages, options.every_ms, 0, &done);
  running.join();
  // Measured from before the thread starts until after join, so it also covers the last turn that
  // was under way when the job ended.
  times.job_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return times;
}

void print_turn_report(const std::string& what, const char* during, const TurnOptions& options,
                       const TurnTimes& times) {
  std::printf("%s, a turn every %d ms, times in ms; %zu processors\n", what.c_str(), options.every_ms,
              available_processors());
  print_turn_header();
  print_turn_row("idle", times.idle);
  print_turn_row(during, times.during);
  std::printf("during / idle: median %.2fx, p90 %.2fx; the job took %.1f s (%.2f s a page)\n",
              percentile(times.during, 0.5) / percentile(times.idle, 0.5),
              percentile(times.during, 0.9) / percentile(times.idle, 0.9), times.job_seconds,
              times.job_seconds / options.pages);
  std::printf("load average (1, 5, 15 min): before %s, after %s\n", times.load_before.c_str(),
              load_average().c_str());
}

}  // namespace velno::bench
