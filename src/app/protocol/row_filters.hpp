#pragma once
// The adaptive choice of a PNG filter for each row of an 8-bit RGBA image:
// the filter whose output has the smallest sum of absolute values (the
// filtered bytes read as signed), the usual heuristic of PNG encoders. Each
// row's choice depends only on that row and the one above it, so rows are
// judged in parallel.
#include <cstdint>
#include <span>
#include <vector>

namespace velno {

// PNG filter types.
enum class RowFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// The filter of every row, top to bottom; ties go to the lower filter type.
std::vector<RowFilter> choose_row_filters(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height);

}  // namespace velno
