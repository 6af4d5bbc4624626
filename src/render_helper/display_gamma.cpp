#include "render_helper/display_gamma.hpp"

#include <cmath>
#include <cstdlib>

#include "base/query_params.hpp"
#include "base/text_encoding.hpp"

namespace velno {

GammaTable build_gamma_lut(float gamma) {
  GammaTable table{};
  const float exponent = 1.0f / gamma;
  for (int i = 0; i < 256; ++i) {
    const float v = 255.0f * ::powf(static_cast<float>(i) / 255.0f, exponent) + 0.5f;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::fmin(255.0f, std::fmax(0.0f, v)));
  }
  return table;
}

float choose_display_gamma(std::optional<float> requested, std::optional<std::string_view> environment) {
  float gamma = 1.0f;
  if (requested) {
    gamma = *requested;
  } else if (environment && is_valid_utf8(*environment)) {
    if (const std::optional<float> parsed = parse_f32(*environment)) gamma = *parsed;
  }
  if (gamma < 0.1f) gamma = 0.1f;
  if (gamma > 10.0f) gamma = 10.0f;
  return gamma;
}

std::optional<GammaTable> gamma_correction(float gamma) {
  if (!(std::fabs(gamma - 1.0f) > 0.0005f)) return std::nullopt;
  return build_gamma_lut(gamma);
}

float request_display_gamma(std::string_view query) {
  const char* environment = std::getenv("VELNO_DISPLAY_GAMMA");
  return choose_display_gamma(query_param_f32(query, "gamma"),
                              environment ? std::optional<std::string_view>(environment) : std::nullopt);
}

}  // namespace velno
