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

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "i18n/wording.hpp"
#include "../common/page_turns.hpp"
#include "../common/private_cups.hpp"
#include "pdf_fixture.hpp"
#include "platform/cups_print_system.hpp"
#include "print/print_job.hpp"
#include "scanned_prose.hpp"

namespace {

constexpr const char* kQueue = "velno-color";

}  // namespace

int main(int argc, char** argv) {
  using namespace velno::bench;
  TurnOptions options;
  options.pages = 100;
  if (!read_turn_options(argc, argv, "bench_print_page_turn", options)) return 2;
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
  const std::filesystem::path scan = work.path() / "scan.pdf";
  std::fprintf(stderr, "making %d scanned pages...\n", options.pages);
  const std::vector<std::uint8_t> pdf = scanned_document(false, options.pages);
  velno::fixture::write_file(scan, pdf);

  velno::platform::CupsPrintSystem print_system;
  const TurnTimes times = time_turns_beside_a_job(scan, options, [&](velno::HelperJobs& jobs) -> std::string {
    velno::PrintRequest request;
    request.printer = kQueue;
    velno::print::SharedPrintProfiles profiles;
    auto printed = velno::print::run_print_job_and_save_profiles(
        print_system, jobs, velno::print::make_print_job(request, pdf, "scan.pdf", std::nullopt, std::nullopt),
        profiles);
    return printed ? std::string() : velno::shown_text(printed.error());
  });
  if (!times.failure.empty()) {
    std::fprintf(stderr, "bench_print_page_turn: the print job failed: %s\n", times.failure.c_str());
    return 1;
  }
  if (!cups.wait_idle(kQueue) || pdf_pages(cups.output(kQueue)) != options.pages) {
    std::fprintf(stderr, "bench_print_page_turn: the queue did not receive the %d pages\n", options.pages);
    return 1;
  }
  if (times.during.empty()) {
    std::fprintf(stderr, "bench_print_page_turn: the job ended before a turn\n");
    return 1;
  }
  print_turn_report(std::to_string(options.pages) + " scanned Letter pages printed on A4 at 600 dpi",
                    "during the print job", options, times);
  return 0;
}
