#pragma once
// PNG files from 8-bit pixel rows: colour type 6 (RGBA) or 0 (grey), bit
// depth 8, not interlaced, adaptive row filters, holding the chunks IHDR,
// IDAT and IEND, and before IDAT, when asked, sRGB and pHYs (PngPixels says
// which). The rows are filtered and deflated in bands on the
// process's worker pool; the bands form one zlib stream (each primed with the
// 32 KiB before it), so the file is what one stream over all rows would
// decode to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velno {

// How the pixel bytes are laid out, and what is written.
enum class PngInput : std::uint8_t {
  rgba,           // R, G, B, A a pixel, written as RGBA
  grey,           // one byte a pixel, written as grey
  bgra_on_white,  // B, G, R, A with colour premultiplied by alpha (PDFium's
                  // bitmaps), laid over opaque white: each colour c becomes
                  // min(255, c + 255 - A); written as RGBA with alpha 255
  bgra_on_white_grey,  // as bgra_on_white, then written as grey: (299 R + 587 G
                       // + 114 B + 500) / 1000
};

// A table applied to every colour (or grey) value after the layout's own
// step; alpha is never changed.
using ToneTable = std::array<std::uint8_t, 256>;

struct PngPixels {
  std::span<const std::uint8_t> bytes;  // rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes from one row to the next; 0: packed
  PngInput input = PngInput::rgba;
  const ToneTable* tone = nullptr;  // none: values as they are
  // The resolution the file states (a pHYs chunk, in pixels per metre, the
  // nearest to this); 0: none stated.
  std::uint32_t dots_per_inch = 0;
  // An sRGB chunk (perceptual intent): the colour values are sRGB.
  bool srgb = false;
};

// Deflate levels: 0 (stored) to 9.
inline constexpr int kPngFastLevel = 1;
inline constexpr int kPngDefaultLevel = 6;
inline constexpr int kPngBestLevel = 9;

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngPixels& pixels,
                                                                 int level);

// Runs band(i) for every band i and returns when all are done; rethrows a
// band's failure.
using BandRunner =
    std::function<void(std::size_t bands, const std::function<void(std::size_t)>& band)>;

class WorkerPool;

// How encode_png splits its work; the defaults are what encode_png uses.
struct PngBandOptions {
  std::uint32_t band_rows = 0;  // rows a band; 0: chosen from the size and the pool
  WorkerPool* pool = nullptr;   // none: the process's worker pool
  BandRunner run_bands;         // when set, runs the bands instead of the pool
};

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngPixels& pixels, int level,
                                                                 const PngBandOptions& options);

}  // namespace velno
