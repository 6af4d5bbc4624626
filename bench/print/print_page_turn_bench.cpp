// Page turns in the viewer while a long document prints, beside the same
// turns idle.
//
//   bench_print_page_turn [--pages N] [--turns N] [--every MS]
//
// Needs root: it starts the tests' private CUPS server in a folder of its own.
// The document is N (100) Letter pages of English prose stored as 200 dpi grey
// scans, made here. The page server answers as in the program (its own page
// helpers beside this benchmark), and a page turn is what the viewer asks for
// a page it has not shown yet: /pdfium/page.json, then /pdfium/page.png at the
// size that fits a 1200 × 900 view. First --turns turns (120) with nothing
// else running, one every --every ms (250); then the print job of the whole
// document as the program runs it (fitted on the A4 600 dpi colour queue, so
// pages are drawn at 300 dpi by the job helpers and sent to the server as
// they are made), with a turn every --every ms until the job has ended. The
// queue's output is checked for the document's page count. Printed: the
// median and the 90th percentile of both, their ratio, the job's time, and
// the machine's load average before and after.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../common/page_turns.hpp"
#include "../common/private_cups.hpp"
#include "app/protocol/helper_pdfium_jobs.hpp"
#include "app/protocol/page_helpers.hpp"
#include "app/protocol/page_server.hpp"
#include "image/worker_pool.hpp"
#include "pdf_fixture.hpp"
#include "platform/cups_print_system.hpp"
#include "print/print_job.hpp"
#include "scanned_prose.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kQueue = "velno-color";

}  // namespace

int main(int argc, char** argv) {
  using namespace velno::bench;
  int pages = 100;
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
      std::fprintf(stderr, "usage: bench_print_page_turn [--pages N] [--turns N] [--every MS]\n");
      return 2;
    }
  }
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_print_page_turn: the private CUPS server needs root\n");
    return 2;
  }
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  const WorkFolder work;
  if (work.path().empty()) return 1;
  PrivateCups cups(work.path() / "cups");
  if (!cups.start()) {
    std::fprintf(stderr, "bench_print_page_turn: the CUPS server did not start\n");
    return 1;
  }
  setenv("XDG_CONFIG_HOME", (work.path() / "config").c_str(), 1);
  const fs::path scan = work.path() / "scan.pdf";
  std::fprintf(stderr, "making %d scanned pages...\n", pages);
  const std::vector<std::uint8_t> pdf = scanned_document(false, pages);
  velno::fixture::write_file(scan, pdf);

  const std::string load_before = load_average();
  auto state = std::make_shared<velno::DocumentState>();
  state->path = scan;
  const fs::path helper = velno::helper_program_beside_executable();
  velno::PageServer server(state, std::make_shared<velno::PageHelpers>(velno::PageHelperSetup{helper}));
  auto jobs = velno::HelperPdfiumJobs::for_jobs(helper);
  velno::platform::CupsPrintSystem print_system;
  turn_pages(server, pages, 0, 5, nullptr);  // the helper started and the file cached

  const std::vector<double> idle = turn_pages(server, pages, every_ms, turns, nullptr);

  velno::PrintRequest request;
  request.printer = kQueue;
  velno::print::PrintJob job = velno::print::make_print_job(request, pdf, "scan.pdf", std::nullopt, std::nullopt);
  velno::print::SharedPrintProfiles profiles;
  std::atomic<bool> done{false};
  std::string failure;
  const auto job_start = Clock::now();
  std::thread printing([&] {
    auto printed = velno::print::run_print_job_and_save_profiles(print_system, *jobs, std::move(job), profiles);
    if (!printed) failure = printed.error();
    done = true;
  });
  const std::vector<double> during = turn_pages(server, pages, every_ms, 0, &done);
  printing.join();
  const double job_s = std::chrono::duration<double>(Clock::now() - job_start).count();
  if (!failure.empty()) {
    std::fprintf(stderr, "bench_print_page_turn: the print job failed: %s\n", failure.c_str());
    return 1;
  }
  if (!cups.wait_idle(kQueue) || pdf_pages(cups.output(kQueue)) != pages) {
    std::fprintf(stderr, "bench_print_page_turn: the queue did not receive the %d pages\n", pages);
    return 1;
  }
  if (during.empty()) {
    std::fprintf(stderr, "bench_print_page_turn: the job ended before a turn\n");
    return 1;
  }

  std::printf("%d scanned Letter pages, printed on A4 at 600 dpi, a turn every %d ms, times in ms; %zu processors\n",
              pages, every_ms, velno::available_processors());
  print_turn_header();
  print_turn_row("idle", idle);
  print_turn_row("during the print job", during);
  std::printf("during / idle: median %.2fx, p90 %.2fx; the job took %.1f s (%.2f s a page)\n",
              percentile(during, 0.5) / percentile(idle, 0.5), percentile(during, 0.9) / percentile(idle, 0.9),
              job_s, job_s / pages);
  std::printf("load average (1, 5, 15 min): before %s, after %s\n", load_before.c_str(), load_average().c_str());
  return 0;
}
