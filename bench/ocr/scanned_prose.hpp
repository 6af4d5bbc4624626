#pragma once
// Scanned pages for the recognition benchmarks: lines of known prose filling
// a Letter page, drawn by the test fixture and stored as a 200 dpi grey scan.
#include <cstdint>
#include <vector>

#include "ocr_fixture.hpp"

namespace velno::bench {

// Page `page` (from 0): 36 lines, English or Japanese, one text object a line.
testing::DrawnPage prose_page(bool japanese, int page);

// A document of `pages` such scans, each page's lines in another order.
std::vector<std::uint8_t> scanned_document(bool japanese, int pages);

}  // namespace velno::bench
