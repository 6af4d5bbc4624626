// Writes the document the end-to-end tests open: US Letter pages with large
// coloured shapes and words, each page numbered, so a screenshot of a drawn
// page can be told apart from an empty view, a blank sheet or a message box.
//   make_sample_pdf OUT [PAGES]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf_fixture.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_sample_pdf OUT [PAGES]\n");
    return 2;
  }
  const int count = argc == 3 ? std::atoi(argv[2]) : 1;
  if (count < 1 || count > 500) {
    std::fprintf(stderr, "make_sample_pdf: PAGES must be 1..500\n");
    return 2;
  }
  std::vector<velno::fixture::Page> pages;
  for (int n = 1; n <= count; ++n) {
    velno::fixture::Page page;
    page.content =
        "0.85 0.15 0.15 rg 60 480 230 250 re f\n"
        "0.15 0.35 0.85 rg 330 300 220 330 re f\n"
        "0 0.55 0.25 RG 10 w 60 90 490 150 re S\n"
        "0 0 0 rg BT /F1 64 Tf 90 140 Td (Page " + std::to_string(n) + ") Tj ET\n"
        "0.1 0.1 0.1 rg BT /F1 28 Tf 70 400 Td (velnoPDF) Tj ET\n";
    pages.push_back(page);
  }
  velno::fixture::write_file(argv[1], velno::fixture::make_pdf(pages));
  return 0;
}
