#pragma once
// PDFium's BGRA pixels (colour premultiplied by alpha) laid over opaque
// white, and the grey value of the result; shared by the image encoders.
#include <cstddef>
#include <cstdint>

namespace velno {

// A colour value over white: min(255, c + 255 - a).
inline std::uint8_t over_white(std::uint8_t c, std::uint8_t a) {
  const unsigned v = unsigned{c} + 255u - a;
  return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

// The grey of a colour: (299 R + 587 G + 114 B + 500) / 1000, rounded to nearest.
inline std::uint8_t grey_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// One row of `width` BGRA pixels over white, as grey bytes.
inline void bgra_on_white_grey_row(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t a = in[4 * i + 3];
    out[i] = grey_of(over_white(in[4 * i + 2], a), over_white(in[4 * i + 1], a),
                     over_white(in[4 * i + 0], a));
  }
}

// Whether every pixel of the row is opaque, so that laying it over white
// changes nothing.
inline bool bgra_row_opaque(const std::uint8_t* in, std::size_t width) {
  unsigned alpha = 255;
  for (std::size_t i = 0; i < width; ++i) alpha &= in[4 * i + 3];
  return alpha == 255;
}

// One row of `width` BGRA pixels over white, kept as B, G, R with the fourth
// byte 255.
inline void bgra_on_white_bgrx_row(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t a = in[4 * i + 3];
    out[4 * i + 0] = over_white(in[4 * i + 0], a);
    out[4 * i + 1] = over_white(in[4 * i + 1], a);
    out[4 * i + 2] = over_white(in[4 * i + 2], a);
    out[4 * i + 3] = 255;
  }
}

}  // namespace velno
