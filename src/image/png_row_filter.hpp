#pragma once
// PNG row filters and the adaptive choice among them: for each row the
// filter whose output bytes, read as signed values, have the smallest sum of
// magnitudes, ties going to the lower filter type (the usual heuristic of PNG
// encoders). A row's choice depends only on that row and the one above it.
#include <cstddef>
#include <cstdint>

namespace velno {

// PNG filter types.
enum class RowFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// `row` and `above` hold `length` bytes (`above` all zeros for the first row);
// `pixel_bytes` is 1 (grey) or 4 (RGBA).
RowFilter choose_row_filter(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                            std::size_t pixel_bytes);

// Writes the `length` filtered bytes of `row` (without the type byte) to `out`.
void apply_row_filter(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above,
                      std::size_t length, std::size_t pixel_bytes, std::uint8_t* out);

}  // namespace velno
