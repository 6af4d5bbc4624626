#pragma once
// How the recognition job reports progress. While pages are read, `current`
// is the page number (1 … total) and `skipped` the pages with text found
// before it; current = total + 1 opens the text-layer phase, and each later
// value is one more recognised page written.
#include <cstdint>
#include <functional>

namespace velno {

using OcrProgressSink =
    std::function<void(std::uint32_t current, std::uint32_t total, std::uint32_t skipped)>;

// The text-layer phase's reporter: page_count and skipped as the reading
// phase ended.
struct OcrProgressReporter {
  OcrProgressSink sink;
  std::uint32_t page_count = 0;
  std::uint32_t skipped = 0;

  // After the `done`-th recognised page (counted from 1) is written.
  void page_written(std::uint32_t done) const {
    if (sink) sink(page_count + done + 1, page_count, skipped);
  }
};

}  // namespace velno
