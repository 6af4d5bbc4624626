#pragma once
// Checking that a buffer holds the rows an encoder is asked to read.
#include <cstddef>
#include <cstdint>
#include <string>

namespace velno {

// Why `size` bytes cannot hold `height` (at least 1) rows of `row` bytes
// starting `stride` bytes apart (0: packed); empty when they can.
inline std::string pixel_rows_problem(std::size_t size, std::size_t row, std::size_t stride,
                                      std::uint32_t height) {
  if (stride == 0) stride = row;
  if (stride < row) return "the rows overlap (stride below the row size)";
  if (size / stride < height - 1 || size - stride * (height - 1) < row) {
    return "the pixels are shorter than the image";
  }
  return {};
}

}  // namespace velno
