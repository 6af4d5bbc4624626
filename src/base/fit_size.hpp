#pragma once
// The size of a page image that fits the viewer's free area: the CSS size the
// page lays out, and the pixel size rendered for the device pixel ratio.
#include <cstdint>

namespace velno {

// The most pixels one page image may have.
inline constexpr std::uint64_t kPixelBudget = 40'000'000;

struct FitSize {
  std::uint32_t css_width = 1;
  std::uint32_t css_height = 1;
  std::uint32_t px_width = 1;
  std::uint32_t px_height = 1;
  bool operator==(const FitSize&) const = default;
};

// Float to unsigned 32-bit: the fraction dropped, NaN and negatives 0, values
// of 2^32 and more 4,294,967,295.
std::uint32_t saturating_u32(float value);

// A page of width_pt × height_pt points in a free area of view_width ×
// view_height CSS pixels (each at least 1), zoomed by `zoom` (0.25..6) on a
// screen of `dpr` device pixels per CSS pixel (1..4). The pixel size never
// exceeds kPixelBudget; the CSS size is not changed by that limit.
FitSize compute_fit_size(float width_pt, float height_pt, float view_width, float view_height,
                         float zoom, float dpr);

}  // namespace velno
