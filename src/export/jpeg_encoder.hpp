#pragma once
// JPEG files through libjpeg-turbo: baseline, 4:4:4 (no chroma subsampling),
// the library's default tables, JFIF APP0 written (with the resolution when
// one is given, else only the pixels' aspect ratio). A libjpeg error comes back
// as the result's text; it never ends the process.
//
// Large images are encoded in horizontal strips on the process's worker pool:
// each strip is one restart interval, and the strips' entropy-coded data are
// joined with restart markers, which decodes to exactly the pixels of one
// pass over all rows.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velno {

class WorkerPool;

// The most pixels a JPEG may have on a side (libjpeg's own limit).
inline constexpr std::uint32_t kJpegMaxDimension = 65500;

// How the pixel bytes are laid out, and what is written.
enum class JpegInput : std::uint8_t {
  bgra_on_white,       // PDFium's B, G, R, A (colour premultiplied by alpha)
                       // laid over white: min(255, c + 255 - A); written as RGB
  bgra_on_white_grey,  // the same, then written as one grey component:
                       // (299 R + 587 G + 114 B + 500) / 1000
};

struct JpegPixels {
  std::span<const std::uint8_t> bytes;  // rows top to bottom, 4 bytes a pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;  // bytes from one row to the next; 0: packed
  JpegInput input = JpegInput::bgra_on_white;
  std::uint16_t dots_per_inch = 0;  // the JFIF density; 0: none stated
};

// How encode_jpeg splits its work; the defaults are what it uses.
struct JpegStripOptions {
  std::uint32_t strip_rows = 0;  // rows a strip, rounded up to a multiple of 8; 0: chosen
  WorkerPool* pool = nullptr;    // none: the process's worker pool
};

// `quality` 1..100. A side above kJpegMaxDimension is refused before any
// encoding.
std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    const JpegPixels& pixels, int quality, const JpegStripOptions& options = {});

}  // namespace velno
