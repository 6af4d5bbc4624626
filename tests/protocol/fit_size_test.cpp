/*
 * Checks compute_fit_size, which turns a page size in points, a view size, a zoom and a device
 * pixel ratio into a CSS size and a pixel size. The checks use a table of named cases, a sweep
 * over extreme inputs that bounds the pixel area by kPixelBudget, and the saturating float-to-u32
 * conversion the results rely on.
 */
#include "base/fit_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velno {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct FitCase {
  const char* name;
  float wpt, hpt, vw, vh, zoom, dpr;
  FitSize expected;  // css w, css h, px w, px h
};

TEST(FitSize, Cases) {
  // Tracing two cases: "height decides" scales 612×792 pt to the 1000-high view, so the width is
  // 612×1000/792 = 772.7, truncated to 772, and dpr 1.5 gives 1158×1500. "Letter at its own size"
  // is 612×96/72 = 816. In "pixel budget" the pixel side drops to 6324, because 6324² = 39,992,976
  // while 6325² already passes the 40,000,000 the flat overflowing page reaches.
  const FitCase cases[] = {
      {"letter at its own size", 612, 792, 816, 1056, 1, 1, {816, 1056, 816, 1056}},
      {"height decides", 612, 792, 800, 1000, 1, 1, {772, 1000, 772, 1000}},
      {"dpr 1.5", 612, 792, 800, 1000, 1, 1.5f, {772, 1000, 1158, 1500}},
      {"dpr 8 counts as 4", 612, 792, 800, 1000, 1, 8, {772, 1000, 3088, 4000}},
      {"dpr 0.5 counts as 1", 612, 792, 800, 1000, 1, 0.5f, {772, 1000, 772, 1000}},
      {"zoom 10 counts as 6", 612, 792, 800, 1000, 10, 1, {4636, 6000, 4636, 6000}},
      {"zoom 0.1 raised to 0.25", 612, 792, 800, 1000, 0.1f, 1, {204, 264, 204, 264}},
      {"pixel budget", 14400, 14400, 1000, 1000, 6, 4, {6000, 6000, 6324, 6324}},
      {"NaN width counts as one pixel", kNan, 792, 800, 1000, 1, 1, {1, 1000, 1, 1000}},
      {"empty page", 0, 0, 800, 1000, 1, 1, {6, 6, 6, 6}},
      {"negative page", -612, -792, 800, 1000, 1, 1, {6, 6, 6, 6}},
      {"NaN zoom gives the smallest scale", 612, 792, 800, 1000, kNan, 1, {204, 264, 204, 264}},
      {"NaN dpr gives one pixel", 612, 792, 800, 1000, 1, kNan, {772, 1000, 1, 1}},
      {"infinite width is ignored", 612, 792, kInf, 1000, 1, 1, {772, 1000, 772, 1000}},
      {"infinite view", 612, 792, kInf, kInf, 1, 1, {4896, 6336, 4896, 6336}},
      {"NaN view falls back to the other side", 612, 792, kNan, 1000, 1, 1, {772, 1000, 772, 1000}},
      // A page too wide for a float: the CSS width saturates, and the long side
      // is bounded so the image stays within the budget.
      {"overflowing width, flat page", 3.4e38f, 1, 1, 1, 1, 1, {4294967295u, 1, 40000000, 1}},
      {"overflowing height, narrow page", 1, 3.4e38f, 1, 1, 1, 1, {1, 4294967295u, 1, 40000000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_fit_size(c.wpt, c.hpt, c.vw, c.vh, c.zoom, c.dpr), c.expected) << c.name;
  }
}

// Covers 12×12×12×8 combinations, with zoom and dpr taking the same factor. The area is multiplied
// in 64 bits so that two large u32 sides cannot wrap.
TEST(FitSize, NoInputExceedsThePixelBudget) {
  const float sizes[] = {kNan, -kInf, -1, 0, 1e-30f, 0.5f, 1, 612, 14400, 1e9f, 3.4e38f, kInf};
  const float factors[] = {kNan, 0, 0.25f, 1, 4, 6, 100, kInf};
  for (const float wpt : sizes) {
    for (const float hpt : sizes) {
      for (const float view : sizes) {
        for (const float factor : factors) {
          const FitSize fit = compute_fit_size(wpt, hpt, view, 1000, factor, factor);
          ASSERT_GE(fit.px_width, 1u);
          ASSERT_GE(fit.px_height, 1u);
          ASSERT_LE(std::uint64_t{fit.px_width} * fit.px_height, kPixelBudget)
              << wpt << " " << hpt << " " << view << " " << factor;
        }
      }
    }
  }
}

TEST(FitSize, SaturatingConversion) {
  // NaN and negative values go to 0, fractions are cut toward zero, and 2^32 or more clamps to the
  // u32 maximum.
  EXPECT_EQ(saturating_u32(kNan), 0u);
  EXPECT_EQ(saturating_u32(-3.5f), 0u);
  EXPECT_EQ(saturating_u32(2.9f), 2u);
  EXPECT_EQ(saturating_u32(4294967296.0f), 4294967295u);
  EXPECT_EQ(saturating_u32(kInf), 4294967295u);
}

}  // namespace
}  // namespace velno
