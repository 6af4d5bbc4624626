#pragma once
// Page turns as the viewer makes them, asked of the page server while
// something else runs, for the benchmarks that time the viewer beside a job.
#include <atomic>
#include <string>
#include <vector>

#include "app/protocol/page_server.hpp"

namespace velno::bench {

// The value below which `share` of the values lie (nearest rank); -1 for none.
double percentile(std::vector<double> values, double share);

// The machine's load averages over 1, 5 and 15 minutes.
std::string load_average();

// One turn to `page`, as the viewer asks for a page not shown yet: its size,
// then its image fitted to a 1200 × 900 view (a Letter page: 695 × 900). The
// time in ms, or -1 when a request failed.
double turn_to(PageServer& server, int page);

// Turns one page every `every_ms` (pages 1, 2, … `pages`, then round again)
// until `stop` says so, or `turns` are done when it is null; their times.
// Ends the process with a message when a page is not answered.
std::vector<double> turn_pages(PageServer& server, int pages, int every_ms, int turns,
                               const std::atomic<bool>* stop);

// The row "label  turns  median  p90  max" of a table of turn times, and its header.
void print_turn_header();
void print_turn_row(const char* label, const std::vector<double>& times);

}  // namespace velno::bench
