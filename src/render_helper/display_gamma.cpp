/*
 * Maps each 8-bit channel value through the power 1/gamma, and gives no table when the gamma is
 * about 1.
 */
#include "render_helper/display_gamma.hpp"

#include <cmath>

namespace velno {

GammaTable build_gamma_lut(float gamma) {
  GammaTable table{};
  const float exponent = 1.0f / gamma;
  for (int i = 0; i < 256; ++i) {
    // Adding 0.5 before the cast rounds the value: with gamma 2.2, entry 128 comes to 186.92 and
    // is stored as 186.
    const float v = 255.0f * ::powf(static_cast<float>(i) / 255.0f, exponent) + 0.5f;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::fmin(255.0f, std::fmax(0.0f, v)));
  }
  return table;
}

std::optional<GammaTable> gamma_correction(float gamma) {
  if (!(std::fabs(gamma - 1.0f) > 0.0005f)) return std::nullopt;
  return build_gamma_lut(gamma);
}

}  // namespace velno
