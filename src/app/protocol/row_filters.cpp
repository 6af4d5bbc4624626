#include "app/protocol/row_filters.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "app/protocol/row_bands.hpp"

namespace velno {
namespace {

constexpr std::size_t kPixelBytes = 4;

// |v| of a filtered byte read as a signed value.
inline unsigned signed_magnitude(unsigned v) {
  v &= 0xFFu;
  return v < 128u ? v : 256u - v;
}

inline unsigned paeth_predictor(unsigned a, unsigned b, unsigned c) {
  const int p = static_cast<int>(a + b) - static_cast<int>(c);
  const int pa = std::abs(p - static_cast<int>(a));
  const int pb = std::abs(p - static_cast<int>(b));
  const int pc = std::abs(p - static_cast<int>(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// x: this row, p: the row above (zeros for the first row).
RowFilter choose_one(const std::uint8_t* x, const std::uint8_t* p, std::size_t length) {
  std::array<unsigned long, 5> sums{};
  const std::size_t lead = std::min(length, kPixelBytes);
  // A row equal to the one above (most of a page's margins) gives "up" a sum of
  // zero; "none" and "sub" count the first pixel's bytes, so when any of them is
  // non-zero "up" is the first minimum and the full count can be skipped.
  if (std::memcmp(x, p, length) == 0 && std::any_of(x, x + lead, [](std::uint8_t v) { return v != 0; })) {
    return RowFilter::up;
  }
  for (std::size_t i = 0; i < lead; ++i) {  // no pixel to the left
    sums[0] += signed_magnitude(x[i]);
    sums[1] += signed_magnitude(x[i]);
    sums[2] += signed_magnitude(x[i] - p[i]);
    sums[3] += signed_magnitude(x[i] - (p[i] >> 1));
    sums[4] += signed_magnitude(x[i] - p[i]);
  }
  unsigned long none = 0, sub = 0, up = 0, average = 0, paeth = 0;
  for (std::size_t i = lead; i < length; ++i) {
    const unsigned a = x[i - kPixelBytes];
    const unsigned b = p[i];
    const unsigned c = p[i - kPixelBytes];
    const unsigned v = x[i];
    none += signed_magnitude(v);
    sub += signed_magnitude(v - a);
    up += signed_magnitude(v - b);
    average += signed_magnitude(v - ((a + b) >> 1));
    paeth += signed_magnitude(v - paeth_predictor(a, b, c));
  }
  sums[0] += none;
  sums[1] += sub;
  sums[2] += up;
  sums[3] += average;
  sums[4] += paeth;
  return static_cast<RowFilter>(std::min_element(sums.begin(), sums.end()) - sums.begin());
}

}  // namespace

std::vector<RowFilter> choose_row_filters(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height) {
  const std::size_t row_bytes = std::size_t{width} * kPixelBytes;
  std::vector<RowFilter> filters(height, RowFilter::none);
  if (rgba.size() < row_bytes * height || row_bytes == 0) return filters;
  const std::vector<std::uint8_t> zeros(row_bytes, 0);
  for_each_row_band(height, row_bytes, [&](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t y = first; y < last; ++y) {
      const std::uint8_t* row = rgba.data() + row_bytes * y;
      const std::uint8_t* above = y == 0 ? zeros.data() : row - row_bytes;
      filters[y] = choose_one(row, above, row_bytes);
    }
  });
  return filters;
}

}  // namespace velno
