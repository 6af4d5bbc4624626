#pragma once
// Deflate blocks of our own for the stretches where a PNG's filtered rows
// are all zeros (a row repeating the one above, filtered "up": its type byte
// 2, then zeros), which fill most of a page image's margins and gaps. zlib
// spends about a nanosecond on every such byte; one block written here costs
// a few instructions a row and comes out smaller (a dynamic Huffman code in
// which a 258-byte copy of the byte before takes two bits).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velno {

// Whether rows of `row_length` filtered bytes (the type byte included) can be
// written this way: at least one full 258-byte copy a row.
bool zero_rows_fit_a_block(std::size_t row_length);

// Appends to `out`, at a byte boundary, one non-final dynamic-Huffman block
// holding `rows` rows of `row_length` filtered bytes each (2, then zeros),
// followed by an empty stored block, so that the output ends at a byte
// boundary as after zlib's Z_SYNC_FLUSH.
void append_zero_rows_block(std::vector<std::uint8_t>& out, std::size_t rows,
                            std::size_t row_length);

}  // namespace velno
