#pragma once
// The display gamma of page images: from the request, else VELNO_DISPLAY_GAMMA,
// else none.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velno {

using GammaTable = std::array<std::uint8_t, 256>;

// Entry i = 255 × (i / 255)^(1 / gamma) + 0.5, bounded to 0..255, in floats.
GammaTable build_gamma_lut(float gamma);

// The gamma to apply: the requested one if any, else the whole text of the
// environment value if it parses as a float, else 1; clamped to 0.1..10
// (NaN stays NaN).
float choose_display_gamma(std::optional<float> requested, std::optional<std::string_view> environment);

// The table when the gamma differs from 1 by more than 0.0005; none otherwise
// (also for NaN).
std::optional<GammaTable> gamma_correction(float gamma);

// choose_display_gamma with the request's query and the process environment.
float request_display_gamma(std::string_view query);

}  // namespace velno
