// Page turns in the viewer while recognition runs, beside the same turns idle.
//
//   bench_page_turn [--pages N] [--turns N] [--every MS]
//
// The document is N (60) Letter pages of English prose stored as 200 dpi grey
// scans, made here. The page server answers as in the program (its own page
// helpers beside this benchmark), and a page turn is what the viewer asks for
// a page it has not shown yet: /pdfium/page.json, then /pdfium/page.png at the
// size that fits a 1200 × 900 view. First --turns turns (120) with nothing
// else running, one every --every ms (250); then the recognition job of the
// whole document as the program runs it (Tesseract in this process, its pages
// drawn by the job helpers), with a turn every --every ms until it ends.
// Printed: the median and the 90th percentile of both, their ratio, the
// job's time, and the machine's load average before and after.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/protocol/helper_pdfium_jobs.hpp"
#include "app/protocol/page_helpers.hpp"
#include "app/protocol/page_server.hpp"
#include "image/worker_pool.hpp"
#include "ocr/ocr_job.hpp"
#include "page_turns.hpp"
#include "pdf_fixture.hpp"
#include "scanned_prose.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velno::bench;
  int pages = 60;
  int turns = 120;
  int every_ms = 250;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const int value = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--pages") {
      pages = value;
    } else if (arg == "--turns") {
      turns = value;
    } else if (arg == "--every") {
      every_ms = value;
    } else {
      std::fprintf(stderr, "usage: bench_page_turn [--pages N] [--turns N] [--every MS]\n");
      return 2;
    }
  }
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  const fs::path dir = velno::fixture::make_temp_dir("bench-page-turn");
  const fs::path scan = dir / "scan.pdf";
  std::fprintf(stderr, "making %d scanned pages...\n", pages);
  const std::vector<std::uint8_t> pdf = scanned_document(false, pages);
  velno::fixture::write_file(scan, pdf);

  const std::string load_before = load_average();
  auto state = std::make_shared<velno::DocumentState>();
  state->path = scan;
  const fs::path helper = velno::helper_program_beside_executable();
  velno::PageServer server(state, std::make_shared<velno::PageHelpers>(velno::PageHelperSetup{helper}));
  auto jobs = velno::HelperPdfiumJobs::for_jobs(helper);
  turn_pages(server, pages, 0, 5, nullptr);  // the helper started and the file cached

  const std::vector<double> idle = turn_pages(server, pages, every_ms, turns, nullptr);

  std::atomic<bool> done{false};
  std::string failure;
  const auto job_start = Clock::now();
  std::thread job([&] {
    auto result = velno::run_ocr_job(
        *jobs, velno::OcrJob{velno::EditableDocument{pdf, nullptr}, velno::OcrOptions{"en", false, false, false}},
        nullptr);
    if (!result) failure = result.error();
    done = true;
  });
  const std::vector<double> during = turn_pages(server, pages, every_ms, 0, &done);
  job.join();
  const double job_s = ms_since(job_start) / 1000;
  if (!failure.empty()) {
    std::fprintf(stderr, "bench_page_turn: the recognition failed: %s\n", failure.c_str());
    return 1;
  }
  if (during.empty()) {
    std::fprintf(stderr, "bench_page_turn: the recognition ended before a turn\n");
    return 1;
  }

  std::printf("%d scanned Letter pages, a turn every %d ms, times in ms; %zu processors\n", pages, every_ms,
              velno::available_processors());
  print_turn_header();
  print_turn_row("idle", idle);
  print_turn_row("during recognition", during);
  std::printf("during / idle: median %.2fx, p90 %.2fx; recognition took %.1f s (%.2f s a page)\n",
              percentile(during, 0.5) / percentile(idle, 0.5), percentile(during, 0.9) / percentile(idle, 0.9),
              job_s, job_s / pages);
  std::printf("load average (1, 5, 15 min): before %s, after %s\n", load_before.c_str(), load_average().c_str());
  fs::remove_all(dir);
  return 0;
}
