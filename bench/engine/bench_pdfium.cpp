// Prints the median cost of one PDFium load + release cycle and of opening a
// 40-page document from bytes. Usage: bench-pdfium [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pdfium_instance.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the work `runs` times and returns the middle of the sorted times; with an even count it
// takes the upper middle (4 runs give index 2), and `runs` from main is at least 1, so the vector
// is never empty.
template <class Work>
double median_ms(int runs, Work&& work) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A missing or non-numeric argument gives 0 from atoi, raised to 1; the odd default of 101 makes
  // the median one measured run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;

  // The first load may write the carried copy; keep it out of the figures.
  std::string library;
  {
    auto warm = velno::load_pdfium_bindings();
    if (!warm) {
      std::fprintf(stderr, "%s\n", velno::shown_text(warm.error()).c_str());
      return 1;
    }
    // The path is copied out because the warm-up instance is destroyed when the block ends.
    library = warm->library_path();
  }

  const double load_ms = median_ms(runs, [] {
    // The instance leaves scope inside the timed lambda, so its release is part of each figure.
    auto instance = velno::load_pdfium_bindings();
    if (!instance) std::abort();
  });

  std::vector<velno::fixture::Page> pages(40);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i].content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
  }
  const auto document = velno::fixture::make_pdf(pages);
  // One instance serves every open, so only opening and dropping a document is timed.
  auto instance = velno::load_pdfium_bindings();
  if (!instance) return 1;
  const double open_ms = median_ms(runs, [&] {
    auto opened = instance->open_document_from_bytes(document, std::nullopt);
    // A wrong page count aborts rather than printing a time for a failed parse.
    if (!opened || instance->page_count(*opened) != 40) std::abort();
  });

  std::printf("library: %s\n", library.c_str());
  std::printf("load_pdfium_bindings + release: median %.3f ms over %d runs\n", load_ms, runs);
  std::printf("open 40-page document from bytes (%zu bytes): median %.3f ms over %d runs\n",
              document.size(), open_ms, runs);
  return 0;
}
