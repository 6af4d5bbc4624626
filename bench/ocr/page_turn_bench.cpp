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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "i18n/wording.hpp"
#include "ocr/ocr_job.hpp"
#include "page_turns.hpp"
#include "pdf_fixture.hpp"
#include "scanned_prose.hpp"

int main(int argc, char** argv) {
  using namespace velno::bench;
  TurnOptions options;
  if (!read_turn_options(argc, argv, "bench_page_turn", options)) return 2;
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  const std::filesystem::path dir = velno::fixture::make_temp_dir("bench-page-turn");
  const std::filesystem::path scan = dir / "scan.pdf";
  std::fprintf(stderr, "making %d scanned pages...\n", options.pages);
  const std::vector<std::uint8_t> pdf = scanned_document(false, options.pages);
  velno::fixture::write_file(scan, pdf);

  const TurnTimes times = time_turns_beside_a_job(scan, options, [&](velno::HelperJobs& jobs) -> std::string {
    auto result = velno::run_ocr_job(
        jobs, velno::OcrJob{pdf, std::nullopt, velno::OcrOptions{"en", false, false, false}},
        nullptr);
    return result ? std::string() : velno::shown_text(result.error());
  });
  if (!times.failure.empty()) {
    std::fprintf(stderr, "bench_page_turn: the recognition failed: %s\n", times.failure.c_str());
    return 1;
  }
  if (times.during.empty()) {
    std::fprintf(stderr, "bench_page_turn: the recognition ended before a turn\n");
    return 1;
  }
  print_turn_report(std::to_string(options.pages) + " scanned Letter pages recognised", "during recognition",
                    options, times);
  std::filesystem::remove_all(dir);
  return 0;
}
