/*
 * Splits the rows of an image into bands and runs `work` on each band in parallel. The calling
 * thread does the first band itself. The jthreads in `workers` join when the vector is destroyed
 * at return, which is why the function returns only after every band is done.
 */
#include "app/protocol/row_bands.hpp"

#include <algorithm>
#include <thread>
#include <vector>

namespace velno {

void for_each_row_band(std::uint32_t rows, std::size_t bytes_per_row,
                       const std::function<void(std::uint32_t first, std::uint32_t last)>& work) {
  constexpr std::size_t kBytesPerBand = std::size_t{1} << 20;
  constexpr std::size_t kMostBands = 8;
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  // For example, 3000 rows of 8000 bytes make 24,000,000 bytes, which is 22 bands' worth at 1 MiB
  // each. On 4 processors that is capped to 4 bands of 750 rows.
  const std::size_t wanted = std::max<std::size_t>(1, bytes_per_row * rows / kBytesPerBand);
  const std::size_t bands = std::min({wanted, processors, kMostBands, std::max<std::size_t>(rows, 1)});
  if (bands <= 1) {
    work(0, rows);
    return;
  }
  // The band size is rounded up, so rounding can leave fewer bands. For example, 9 rows in 4 bands
  // gives bands of 3 rows, and only 3 bands.
  const auto band = static_cast<std::uint32_t>((rows + bands - 1) / bands);
  std::vector<std::jthread> workers;
  for (std::uint32_t first = band; first < rows; first += band) {
    workers.emplace_back([&work, first, band, rows] { work(first, std::min(rows, first + band)); });
  }
  work(0, std::min(rows, band));
}

}  // namespace velno
