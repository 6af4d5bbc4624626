#pragma once
// The display gamma of page images: the table a page's colours are put
// through (the gamma itself is chosen with the request, page_routes.hpp).
#include <array>
#include <cstdint>
#include <optional>

namespace velno {

using GammaTable = std::array<std::uint8_t, 256>;

// Entry i = 255 × (i / 255)^(1 / gamma) + 0.5, bounded to 0..255, in floats.
GammaTable build_gamma_lut(float gamma);

// The table when the gamma differs from 1 by more than 0.0005; none otherwise
// (also for NaN).
std::optional<GammaTable> gamma_correction(float gamma);

}  // namespace velno
