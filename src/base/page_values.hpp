#pragma once
// A page's size and box as PDF measures them (points, in the page's own
// space), and its pixels once drawn.
#include <cstdint>
#include <span>

namespace velno {

// Width and height in points, as PDFium reports them.
struct PageSizePt {
  float width = 0;
  float height = 0;
  bool operator==(const PageSizePt&) const = default;
};

// A rectangle in page space (points, origin bottom left).
struct PdfRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const PdfRect&) const = default;
};

// The pixels of a drawn page: rows top to bottom, each pixel B, G, R, A;
// `bytes` spans stride × height bytes.
struct BitmapPixels {
  std::span<const std::uint8_t> bytes;
  int width = 0;
  int height = 0;
  int stride = 0;
};

}  // namespace velno
