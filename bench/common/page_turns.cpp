#include "page_turns.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace velno::bench {
namespace {

using Clock = std::chrono::steady_clock;

Response ask(PageServer& server, const std::string& target) {
  std::promise<Response> answer;
  std::future<Response> answered = answer.get_future();
  server.handle(request_from_uri("GET", target),
                [&answer](Response response) { answer.set_value(std::move(response)); });
  return answered.get();
}

}  // namespace

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double turn_to(PageServer& server, int page) {
  const std::string number = std::to_string(page);
  const auto start = Clock::now();
  if (ask(server, "/pdfium/page.json?page=" + number).status != 200) return -1;
  if (ask(server, "/pdfium/page.png?page=" + number + "&w=695&h=900").status != 200) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<double> turn_pages(PageServer& server, int pages, int every_ms, int turns,
                               const std::atomic<bool>* stop) {
  std::vector<double> times;
  auto next = Clock::now();
  for (int k = 0; stop ? !stop->load() : k < turns; ++k) {
    std::this_thread::sleep_until(next);
    next += std::chrono::milliseconds(every_ms);
    const double ms = turn_to(server, k % pages + 1);
    if (ms < 0) {
      std::fprintf(stderr, "page %d was not answered\n", k % pages + 1);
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

}  // namespace velno::bench
