/*
 * Makes the buffer a page is rendered into and turns it into an image answer: allocate_page_pixels
 * gives packed rows, encode_page_png hands them to the PNG encoder as BGRA over white at the fast
 * level, and page_png_response wraps the PNG as a 200 or the encoder's failure as a 500.
 */
#include "render_helper/page_png.hpp"

#include <new>
#include <utility>

#include "helper_client/page_routes.hpp"

namespace velno {

std::optional<PagePixels> allocate_page_pixels(std::uint32_t width, std::uint32_t height) {
  PagePixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.stride = std::size_t{width} * 4;
  // Nothrow new makes a page too large for memory give nullopt instead of an exception; for
  // example 1000 × 800 needs a stride of 4000 and 3,200,000 bytes.
  pixels.bytes.reset(new (std::nothrow) std::uint8_t[pixels.stride * height]);
  if (!pixels.bytes) return std::nullopt;
  return pixels;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_page_png(
    std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height,
    std::size_t stride, const std::optional<GammaTable>& gamma, const PngBandOptions& bands) {
  PngPixels pixels;
  pixels.bytes = bgra;
  pixels.width = width;
  pixels.height = height;
  pixels.stride = stride;
  pixels.input = PngInput::bgra_on_white;
  pixels.tone = gamma ? &*gamma : nullptr;
  return encode_png(pixels, kPngFastLevel, bands);
}

Response page_png_response(const PagePixels& pixels, const std::optional<GammaTable>& gamma,
                           HeaderList metrics, const PngBandOptions& bands) {
  auto png =
      encode_page_png(pixels.span(), pixels.width, pixels.height, pixels.stride, gamma, bands);
  if (!png) {
    return text_error_response(failure_with("rt.png_encode_failed_detail", encoder_failure(std::move(png.error()))));
  }
  return success_response(kPngType, std::move(*png), std::move(metrics));
}

}  // namespace velno
