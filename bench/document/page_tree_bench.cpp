// Odd page trees, timed inside the process with the functions the program's
// jobs and velno-doc call (PDFium's part in this process too): "rotate all pages" on one page
// listed 2,000, 5,000 and 50,000 times (beside 2,000 distinct pages), and the refusal of a page
// tree nested 50,000 levels deep by rotation, deletion and insertion.
// Prints the median of each. Usage: bench_page_tree [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/pdf_delete.hpp"
#include "document/pdf_insert.hpp"
#include "document_requests/pdf_rotate.hpp"
#include "pdf_fixture.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

template <class Work>
double median_ms(int runs, Work&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// PDFium's part of the work made in this process, as a page helper makes it.
velno::InProcessHelperJobs g_pdfium;

// Every page turned by 90 degrees, as "rotate all pages" does.
void rotate_all(const Bytes& pdf) {
  if (!velno::rotate_pdf(g_pdfium, pdf, std::nullopt, velno::ChosenPages{true, {}}, 90)) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  rotate_all(velno::fixture::make_blank_pdf(1));  // PDFium's carried copy written, out of the figures

  std::printf("rotate all pages (median of %d runs):\n", runs);
  for (const std::size_t times : {std::size_t{2'000}, std::size_t{5'000}, std::size_t{50'000}}) {
    const Bytes listed = velno::fixture::page_listed(times);
    std::printf("  one page listed %6zu times  %9.1f ms\n", times, median_ms(runs, [&] { rotate_all(listed); }));
  }
  const Bytes distinct = velno::fixture::make_blank_pdf(2'000);
  std::printf("  2000 distinct pages             %9.1f ms\n", median_ms(runs, [&] { rotate_all(distinct); }));

  const Bytes deep = velno::fixture::deep_page_tree(50'000);
  const Bytes plain = velno::fixture::make_blank_pdf(1);
  std::printf("page tree nested 50000 levels deep, refused (%zu bytes):\n", deep.size());
  const auto refused = [](bool done) {
    if (done) std::abort();
  };
  std::printf("  rotation                        %9.1f ms\n", median_ms(runs, [&] {
                refused(velno::rotate_pdf(g_pdfium, deep, std::nullopt, velno::PageNumbers{1}, 90).has_value());
              }));
  std::printf("  deletion                        %9.1f ms\n", median_ms(runs, [&] {
                refused(velno::delete_pages_by_mode(deep, 1, velno::DeleteMode::current).has_value());
              }));
  std::printf("  insertion of it                 %9.1f ms\n", median_ms(runs, [&] {
                refused(velno::insert_pdf_pages(plain, deep, 1).has_value());
              }));
  return 0;
}
