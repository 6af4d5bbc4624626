#include "base/fit_size.hpp"

#include <cmath>

namespace velno {
namespace {

// Clamps that let a NaN through.
float clamp_keeping_nan(float value, float low, float high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// The budget by the square root of the overshoot, as floats.
void scale_into_budget(std::uint32_t& width, std::uint32_t& height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels <= kPixelBudget) return;
  const auto k = static_cast<float>(
      std::sqrt(static_cast<double>(kPixelBudget) / static_cast<double>(pixels)));
  width = saturating_u32(std::fmax(std::floor(static_cast<float>(width) * k), 1.0f));
  height = saturating_u32(std::fmax(std::floor(static_cast<float>(height) * k), 1.0f));
  // A side that the square root took below one pixel was raised back to one,
  // which can leave the other, long side above the budget: bound it too.
  if (std::uint64_t{width} * height > kPixelBudget) {
    if (width >= height) {
      width = static_cast<std::uint32_t>(kPixelBudget / height);
    } else {
      height = static_cast<std::uint32_t>(kPixelBudget / width);
    }
  }
}

}  // namespace

std::uint32_t saturating_u32(float value) {
  if (!(value > 0.0f)) return 0;  // NaN and negatives
  if (value >= 4294967296.0f) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

FitSize compute_fit_size(float width_pt, float height_pt, float view_width, float view_height,
                         float zoom, float dpr) {
  constexpr float css_per_point = 1.3333334f;  // 96 / 72
  const float z = clamp_keeping_nan(zoom, 0.25f, 6.0f);
  const float d = clamp_keeping_nan(dpr, 1.0f, 4.0f);
  const float base_w = std::fmax(width_pt * css_per_point, 1.0f);
  const float base_h = std::fmax(height_pt * css_per_point, 1.0f);
  const float fit = std::fmin(view_width / base_w, view_height / base_h);
  const float scale = std::fmin(6.0f, std::fmax(0.25f, z * fit));

  FitSize size;
  size.css_width = saturating_u32(std::fmax(std::floor(base_w * scale), 1.0f));
  size.css_height = saturating_u32(std::fmax(std::floor(base_h * scale), 1.0f));
  size.px_width = saturating_u32(std::fmax(std::ceil(d * static_cast<float>(size.css_width)), 1.0f));
  size.px_height = saturating_u32(std::fmax(std::ceil(d * static_cast<float>(size.css_height)), 1.0f));
  scale_into_budget(size.px_width, size.px_height);
  return size;
}

}  // namespace velno
