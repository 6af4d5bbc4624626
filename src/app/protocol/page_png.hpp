#pragma once
// Page images for the page: a PDFium bitmap laid over white, optionally gamma
// corrected, encoded as an 8-bit RGBA PNG.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/protocol/display_gamma.hpp"

namespace velno {

// BGRA rows (`stride` bytes apart) to packed RGBA rows over opaque white:
// each colour channel c becomes min(255, c + 255 - A), then its gamma-table
// entry when a table is given; alpha is always 255.
std::vector<std::uint8_t> composite_over_white(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                               std::uint32_t height, std::size_t stride,
                                               const std::optional<GammaTable>& gamma);

// RGBA rows to a PNG holding exactly IHDR, IDAT and IEND: 8 bits a channel,
// not interlaced, fast deflate with adaptive per-row filters.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(std::span<const std::uint8_t> rgba,
                                                                      std::uint32_t width,
                                                                      std::uint32_t height);

}  // namespace velno
