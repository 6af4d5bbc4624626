// Writes a scanned-style document for the end-to-end tests: one US Letter
// page that is only a grey 200 dpi image of known English words.
//   make_scanned_pdf OUT
#include <cstdio>

#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scanned_pdf OUT\n");
    return 2;
  }
  velno::fixture::write_file(argv[1], velno::testing::make_scanned_pdf(velno::testing::english_page()));
  return 0;
}
