#pragma once
// Work over the rows of a large image, split into bands that run on their
// own threads; small images stay on the calling thread.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace velno {

// Calls work(first, last) for bands of rows [first, last) covering 0..rows,
// and returns when all are done. About one band per MiB of row data, at most
// one per processor and never more than eight.
void for_each_row_band(std::uint32_t rows, std::size_t bytes_per_row,
                       const std::function<void(std::uint32_t first, std::uint32_t last)>& work);

}  // namespace velno
