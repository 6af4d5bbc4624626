// Page image preparation: sizes, grey, contrast, smoothing and skew.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ocr/page_image.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(OcrImageSize, TwoHundredDpiWithTheLongerSideCapped) {
  struct Case {
    float width_pt, height_pt;
    OcrImageSize size;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : std::vector<Case>{
           {595, 842, {1653, 2339}},     // A4
           {612, 792, {1700, 2200}},     // Letter
           {2000, 1000, {4096, 2048}},   // 5,556 × 2,778 before the cap
           {1000, 2000, {2048, 4096}},
           {100000, 10, {4096, 1}},      // the short side stays at least 1
           {0.1f, 0.1f, {1, 1}},
           {0, -5, {1, 1}},
           {nan, 72, {1, 200}},
       }) {
    EXPECT_EQ(ocr_image_size(c.width_pt, c.height_pt), c.size) << c.width_pt << " x " << c.height_pt;
  }
}

TEST(OcrGray, WeightedChannelsRoundedAndBackToBgra) {
  // B, G, R, A → grey.
  const Bytes bgra = {255, 0, 0, 9,   0, 255, 0, 9,   0, 0, 255, 9,   255, 255, 255, 0,
                      10, 20, 30, 255};
  const Bytes gray = bgra_to_gray(bgra, 5, 1);
  EXPECT_EQ(gray, (Bytes{29, 150, 76, 255, 22}));  // 21.85 for 10, 20, 30
  EXPECT_EQ(gray_to_bgra(Bytes{7, 200}, 2, 1), (Bytes{7, 7, 7, 255, 200, 200, 200, 255}));
}

TEST(OcrContrast, EqualisesTheHistogram) {
  Bytes one_level(12, 77);
  equalize_gray_contrast(one_level, 4, 3);
  EXPECT_EQ(one_level, Bytes(12, 77));

  Bytes two_levels = {40, 90, 90, 40, 90, 90};
  equalize_gray_contrast(two_levels, 3, 2);
  EXPECT_EQ(two_levels, (Bytes{0, 255, 255, 0, 255, 255}));

  // N = 8, darkest count 2: levels 10, 20, 30 map to 0, round(3 × 255 / 6), 255.
  Bytes three_levels = {10, 10, 20, 20, 20, 30, 30, 30};
  equalize_gray_contrast(three_levels, 4, 2);
  EXPECT_EQ(three_levels, (Bytes{0, 0, 128, 128, 128, 255, 255, 255}));
}

TEST(OcrSmoothing, WeightsAndTheDivisorsOfWhatLiesInside) {
  // One bright pixel in the middle of 3 × 3: corners get 1/9 of it, edges
  // 2/12, the centre 4/16, each truncated.
  Bytes dot(9, 0);
  dot[4] = 160;
  EXPECT_EQ(smooth_gray(dot, 3, 3), (Bytes{17, 26, 17, 26, 40, 26, 17, 26, 17}));
  // A flat image stays flat only when every divisor matches its weights.
  EXPECT_EQ(smooth_gray(Bytes(20, 90), 5, 4), Bytes(20, 90));
  // Computed from the input, not from pixels already smoothed.
  const Bytes ramp = {0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0};
  EXPECT_EQ(smooth_gray(ramp, 4, 3), (Bytes{85, 85, 85, 85, 170, 143, 127, 127, 198, 127, 85, 85}));
  // Under 3 × 3 nothing is smoothed.
  EXPECT_EQ(smooth_gray(Bytes{0, 255, 0, 255}, 2, 2), (Bytes{0, 255, 0, 255}));
}

// White with black lines across, falling to the right by `degrees`.
Bytes line_image(std::uint32_t w, std::uint32_t h, double degrees) {
  Bytes gray(static_cast<std::size_t>(w) * h, 255);
  const double slope = std::tan(degrees * std::numbers::pi / 180);
  for (std::uint32_t row = 40; row + 40 < h; row += 30) {
    for (std::uint32_t x = 20; x + 20 < w; ++x) {
      for (int thick = 0; thick < 3; ++thick) {
        const double y = row + (x - w / 2.0) * slope + thick;
        if (y >= 0 && y < h) gray[static_cast<std::size_t>(y) * w + x] = 0;
      }
    }
  }
  return gray;
}

// How strongly the dark pixels gather in rows (higher: straighter lines).
double row_peak(const Bytes& gray, std::uint32_t w, std::uint32_t h) {
  std::uint32_t best = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint32_t dark = 0;
    for (std::uint32_t x = 0; x < w; ++x) dark += gray[static_cast<std::size_t>(y) * w + x] < 128;
    best = std::max(best, dark);
  }
  return best;
}

TEST(OcrSkew, FindsTheAngleAndTurnsTheImageStraight) {
  const std::uint32_t w = 400, h = 300;
  for (const double degrees : {2.0, -2.0, 3.5, 0.0}) {
    SCOPED_TRACE(degrees);
    const Bytes tilted = line_image(w, h, degrees);
    EXPECT_EQ(find_skew_angle(tilted, w, h), degrees);
    OcrOptions options;
    options.deskew = true;
    const PreparedPageImage straightened = prepare_page_image(gray_to_bgra(tilted, w, h), w, h, options);
    EXPECT_EQ(straightened.turned_degrees, -degrees);
    const Bytes prepared = bgra_to_gray(straightened.bgra, w, h);
    EXPECT_EQ(find_skew_angle(prepared, w, h), 0.0);
    if (degrees != 0) {
      EXPECT_GT(row_peak(prepared, w, h), 2 * row_peak(tilted, w, h));
    } else {
      EXPECT_EQ(prepared, tilted);
    }
  }
}

TEST(OcrSkew, BlankAndTinyImagesAreNotTurned) {
  EXPECT_EQ(find_skew_angle(Bytes(64 * 48, 255), 64, 48), 0.0);
  OcrOptions options;
  options.deskew = true;
  const Bytes blank = gray_to_bgra(Bytes(64 * 48, 255), 64, 48);
  EXPECT_EQ(prepare_page_image(blank, 64, 48, options).bgra, blank);
  // Under 8 pixels on a side the search is skipped; at 8 the same slope is turned.
  for (const std::uint32_t h : {7u, 8u}) {
    Bytes gray(200 * h, 255);
    for (std::uint32_t x = 0; x < 200; ++x) {
      const auto y = static_cast<std::uint32_t>(x * 0.05);  // about 3 degrees
      if (y < h) gray[y * 200 + x] = 0;
    }
    const Bytes bgra = gray_to_bgra(gray, 200, h);
    if (h == 7) {
      EXPECT_EQ(prepare_page_image(bgra, 200, h, options).bgra, bgra);
    } else {
      EXPECT_NE(prepare_page_image(bgra, 200, h, options).bgra, bgra);
    }
  }
}

TEST(OcrPreparation, OptionsDecideTheSteps) {
  // A coloured 3 × 3 image.
  Bytes bgra;
  for (int i = 0; i < 9; ++i) bgra.insert(bgra.end(), {static_cast<std::uint8_t>(20 * i), 100, 200, 255});
  EXPECT_EQ(prepare_page_image(bgra, 3, 3, OcrOptions{}).bgra, bgra);

  const Bytes gray = bgra_to_gray(bgra, 3, 3);
  OcrOptions deskew_only;
  deskew_only.deskew = true;  // too small to search, still made grey
  EXPECT_EQ(prepare_page_image(bgra, 3, 3, deskew_only).bgra, gray_to_bgra(gray, 3, 3));

  // Contrast before smoothing, whatever else is chosen.
  OcrOptions both;
  both.contrast = true;
  both.denoise = true;
  Bytes expected = gray;
  equalize_gray_contrast(expected, 3, 3);
  expected = smooth_gray(expected, 3, 3);
  EXPECT_EQ(prepare_page_image(bgra, 3, 3, both).bgra, gray_to_bgra(expected, 3, 3));
}

TEST(OcrPreparation, BitmapRowsLoseTheirPadding) {
  const Bytes padded = {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0};
  EXPECT_EQ(copy_bgra_rows(padded, 1, 2, 6), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace velno
