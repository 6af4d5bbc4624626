// Gamma, header numbers and the compositing of page images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "render_helper/display_gamma.hpp"
#include "../image/png_decode.hpp"
#include "base/number_text.hpp"
#include "helper_client/page_routes.hpp"
#include "render_helper/page_png.hpp"

namespace velno {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// For each gamma across the range that Choice clamps to (0.1 to 10), the table keeps both ends
// fixed (0 stays 0, 255 stays 255) and never decreases between them.
TEST(DisplayGamma, TableEndpointsAndShape) {
  for (const float gamma : {0.1f, 0.5f, 1.0f, 2.2f, 10.0f}) {
    const GammaTable table = build_gamma_lut(gamma);
    EXPECT_EQ(table[0], 0) << gamma;
    EXPECT_EQ(table[255], 255) << gamma;
    for (std::size_t i = 1; i < 256; ++i) ASSERT_LE(table[i - 1], table[i]) << gamma;
  }
  // Gamma 1 leaves values unchanged, so 128 maps to 128.
  EXPECT_EQ(build_gamma_lut(1.0f)[128], 128);
  EXPECT_EQ(build_gamma_lut(2.2f)[128], 186);  // 255 × (128/255)^(1/2.2) + 0.5
  // A gamma below 1 darkens: 255 × (128/255)^2 + 0.5 ≈ 64.75, which truncates to 64.
  EXPECT_EQ(build_gamma_lut(0.5f)[128], 64);
}

// Rules checked here: a request beats the environment, and the environment text counts only when
// all of it reads as a number. Anything else falls back to 1.0. Values from either source are
// clamped to 0.1–10, and a NaN request comes back unchanged.
TEST(DisplayGamma, Choice) {
  struct Case {
    std::optional<float> requested;
    std::optional<std::string_view> environment;
    float gamma;  // NaN compared as NaN
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1.0f},
      {2.2f, std::string_view("1.8"), 2.2f},     // the request wins
      {std::nullopt, std::string_view("1.8"), 1.8f},
      {std::nullopt, std::string_view(" 1.8"), 1.0f},  // no trimming
      {std::nullopt, std::string_view("abc"), 1.0f},
      {std::nullopt, std::string_view("\xFF"), 1.0f},
      {0.05f, std::nullopt, 0.1f},
      {50.0f, std::nullopt, 10.0f},
      {std::nullopt, std::string_view("100"), 10.0f},
      {kNan, std::nullopt, kNan},
  };
  for (const auto& c : cases) {
    const float got = choose_display_gamma(c.requested, c.environment);
    // NaN never equals NaN, so these cases compare with isnan instead.
    if (std::isnan(c.gamma)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, c.gamma) << c.environment.value_or("-");
    }
  }
}

// A correction table is returned only once gamma is far enough from 1: these cases place the edge
// between 1.0005 and 1.0006 above 1, and between 0.999 and 0.9996 below 1. NaN never gives a
// table.
TEST(DisplayGamma, CorrectionOnlyBeyondTheThreshold) {
  const std::pair<float, bool> cases[] = {{1.0f, false},   {1.0004f, false}, {0.9996f, false},
                                          {1.0005f, false}, {1.0006f, true},  {0.999f, true},
                                          {2.2f, true},     {kNan, false}};
  for (const auto& [gamma, on] : cases) EXPECT_EQ(gamma_correction(gamma).has_value(), on) << gamma;
}

// Header text is the shortest decimal for the value. It never uses an exponent (3e38 is written
// out in full), whole numbers have no decimal point, and non-finite values are spelled "NaN",
// "inf" and "-inf".
TEST(HeaderNumbers, FloatText) {
  const std::pair<float, std::string_view> cases[] = {
      {612.0f, "612"},
      {595.2756f, "595.2756"},
      {841.8898f, "841.8898"},
      {0.5f, "0.5"},
      {-12.25f, "-12.25"},
      {0.0f, "0"},
      {1e-7f, "0.0000001"},
      {3e38f, "300000000000000000000000000000000000000"},
      {1.5e10f, "15000000000"},
      {kNan, "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(float_header_text(value), text) << text;
}

// Encodes, then decodes back to 4-byte pixels; a failure at either step gives an empty vector, so
// the comparison fails instead of crashing.
std::vector<std::uint8_t> page_png_pixels(const std::vector<std::uint8_t>& bgra, std::uint32_t width,
                                           std::uint32_t height, std::size_t stride,
                                           const std::optional<GammaTable>& gamma) {
  const auto png = encode_page_png(bgra, width, height, stride, gamma);
  if (!png) return {};
  return testing::decode_png(*png, false).value_or(std::vector<std::uint8_t>{});
}

// Compositing over white adds (255 − alpha) to each premultiplied channel and writes alpha 255.
// For the fourth pixel: R = 128 + 127 = 255, G = B = 0 + 127 = 127. For the fifth: 200 + 155 =
// 355, which is capped at 255.
TEST(PageImage, CompositesOverWhite) {
  // B, G, R, A source pixels.
  const std::vector<std::uint8_t> bgra = {
      0, 0, 0, 255,       // opaque black
      10, 20, 30, 255,    // opaque colour: channels swapped to R, G, B
      0, 0, 0, 0,         // fully transparent: white
      0, 0, 128, 128,     // half-covered premultiplied red
      200, 200, 200, 100, // channel above alpha: capped at 255
      255, 255, 255, 255,
  };
  const std::vector<std::uint8_t> expected = {
      0, 0, 0, 255,  30, 20, 10, 255,  255, 255, 255, 255,
      255, 127, 127, 255,  255, 255, 255, 255,  255, 255, 255, 255,
  };
  // A stride of 12 is exactly 3 pixels × 4 bytes, so these rows have no padding.
  EXPECT_EQ(page_png_pixels(bgra, 3, 2, 12, std::nullopt), expected);

  const GammaTable table = build_gamma_lut(2.2f);
  const auto corrected = page_png_pixels(bgra, 3, 2, 12, table);
  ASSERT_EQ(corrected.size(), expected.size());
  // Gamma is applied after compositing: each colour byte is the table's entry for the uncorrected
  // result, and alpha stays 255.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(corrected[i], i % 4 == 3 ? 255 : table[expected[i]]) << i;
  }
}

TEST(PageImage, RowsWithPadding) {
  // Two 1-pixel rows, 8 bytes apart.
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 255, 9, 9, 9, 9, 4, 5, 6, 255};
  // With a stride of 8 and only 4 bytes of pixel, the bytes 9, 9, 9, 9 are skipped, and the second
  // row starts at byte 8.
  EXPECT_EQ(page_png_pixels(bgra, 1, 2, 8, std::nullopt), (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

}  // namespace
}  // namespace velno
