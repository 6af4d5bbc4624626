#pragma once
// Page images for the page, as plain values: the BGRA pixels a page was
// rendered into, and the PNG made of them laid over white, optionally gamma
// corrected: 8-bit RGBA at the fast deflate level.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/http_message.hpp"
#include "image/png_encoder.hpp"
#include "render_helper/display_gamma.hpp"

namespace velno {

// BGRA rows owned by the caller of the renderer, so they outlive PDFium.
struct PagePixels {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;

  std::span<std::uint8_t> span() { return {bytes.get(), stride * height}; }
  std::span<const std::uint8_t> span() const { return {bytes.get(), stride * height}; }
};

// Room for width × height pixels, packed, left for the renderer to fill;
// none when the memory cannot be had.
std::optional<PagePixels> allocate_page_pixels(std::uint32_t width, std::uint32_t height);

// The PNG of BGRA rows (`stride` bytes apart) over opaque white: each colour
// channel c becomes min(255, c + 255 - A), then its gamma-table entry when a
// table is given; alpha is always 255.
std::expected<std::vector<std::uint8_t>, std::string> encode_page_png(
    std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height,
    std::size_t stride, const std::optional<GammaTable>& gamma, const PngBandOptions& bands = {});

// The answer of an image route: 200 with the PNG and its headers (the
// page's metrics after Cache-Control), or the encoder's failure as 500.
Response page_png_response(const PagePixels& pixels, const std::optional<GammaTable>& gamma,
                           HeaderList metrics = {}, const PngBandOptions& bands = {});

}  // namespace velno
