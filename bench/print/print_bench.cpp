// Print jobs on a private CUPS server, as `velno-doc print` runs them.
//
//   bench_print [--runs N] [PDF]
//
// Needs root: it starts the tests' private CUPS server (cups_fixture.sh) in a
// folder of its own and stops it at the end. The PDF defaults to the libtasn1
// manual (libtasn1-doc). Its first 1, 10 and 40 pages (at most all of them)
// are printed fitted on the colour queue (A4 at 600 dpi, so pages are
// rendered at 300 dpi), each count N times (default 3), waiting for the
// server to finish each job and checking the pages it received. Prints, for
// each count, the median time of `velno-doc print` (until the server has
// taken the whole document), the time per page, the median peak memory of
// the process and the size of the PDF the queue received. One page image is
// alive at a time, so the memory should not grow with the pages.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_process.hpp"
#include "../common/private_cups.hpp"

namespace {

namespace fs = std::filesystem;
using velno::bench::median;

constexpr const char* kQueue = "velno-color";

int run(const std::string& pdf, int runs) {
  const velno::bench::WorkFolder work;
  if (work.path().empty()) return 1;
  velno::bench::PrivateCups cups(work.path() / "cups");
  if (!cups.start()) {
    std::fprintf(stderr, "bench_print: the CUPS server did not start\n");
    return 1;
  }
  setenv("XDG_CONFIG_HOME", (work.path() / "config").c_str(), 1);
  setenv("PDFIUM_AUTO_CACHE_DIR", (work.path() / "pdfium").c_str(), 1);
  const std::string velno_doc =
      (fs::read_symlink("/proc/self/exe").parent_path() / "velno-doc").string();
  const int total = velno::bench::pdf_pages(pdf);
  std::printf("%-6s %10s %10s %10s %11s\n", "pages", "seconds", "s/page", "peak MB",
              "output MB");
  for (int pages : {1, 10, 40}) {
    pages = std::min(pages, total);
    std::vector<double> times, peaks;
    for (int r = 0; r < runs; ++r) {
      fs::resize_file(cups.output(kQueue), 0);
      const velno::bench::ProcessRun run = velno::bench::run_process(
          {velno_doc, "print", pdf, "--printer", kQueue, "--pages", "1-" + std::to_string(pages)});
      if (run.ms < 0 || !cups.wait_idle(kQueue)) {
        std::fprintf(stderr, "bench_print: the job of %d pages failed\n", pages);
        return 1;
      }
      times.push_back(run.ms / 1000);
      peaks.push_back(static_cast<double>(run.peak_rss_kib) / 1024);
    }
    if (const int printed = velno::bench::pdf_pages(cups.output(kQueue)); printed != pages) {
      std::fprintf(stderr, "bench_print: the queue received %d pages, not %d\n", printed, pages);
      return 1;
    }
    const double seconds = median(times);
    std::printf("%-6d %10.2f %10.3f %10.1f %11.1f\n", pages, seconds, seconds / pages,
                median(peaks), static_cast<double>(fs::file_size(cups.output(kQueue))) / 1048576);
    if (pages == total) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pdf = velno::bench::default_page_documents().front();
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      pdf = arg;
    }
  }
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_print: the private CUPS server needs root\n");
    return 2;
  }
  if (pdf.find('\'') != std::string::npos) {
    std::fprintf(stderr, "bench_print: a PDF path with a quote in it is not taken\n");
    return 2;
  }
  if (!velno::bench::documents_present("bench_print", {pdf})) return 2;
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  return run(fs::absolute(pdf).string(), runs);
}
