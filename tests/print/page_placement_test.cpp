// The print job's arithmetic: page spans, render resolution, bitmap sizes,
// where an image goes on the device and the sheet in points.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "print/page_placement.hpp"

namespace velno::print {
namespace {

// The default selection stands for every page, as the first case shows: three pages give the span
// 0 to 2.
PageSelection all() { return {}; }
// A current selection carries its page in the second field and a range carries its bounds in the
// third and fourth; the fields a kind does not use are filled with 1.
PageSelection current(std::uint32_t page) { return {PageSelection::Kind::current, page, 1, 1}; }
PageSelection range(std::uint32_t from, std::uint32_t to) {
  return {PageSelection::Kind::range, 1, from, to};
}

// Selections count pages from 1 and spans count from 0. current(2) on three pages gives {1, 1},
// range(2, 40) on four pages is cut to {1, 3}, page 0 counts as page 1, and a document with no
// pages gives no span for any selection.
TEST(PageSpan, SelectionsOnDocuments) {
  struct Case {
    std::uint32_t pages;
    PageSelection selection;
    std::optional<PageSpan> span;
  } cases[] = {
      {3, all(), PageSpan{0, 2}},
      {1, all(), PageSpan{0, 0}},
      {3, current(2), PageSpan{1, 1}},
      {3, current(9), PageSpan{2, 2}},  // past the end: the last page
      {3, current(0), PageSpan{0, 0}},
      {6, range(5, 2), PageSpan{1, 4}},  // backwards: the same pages, ascending
      {2, range(3, 3), PageSpan{1, 1}},
      {4, range(2, 40), PageSpan{1, 3}},
      {4, range(0, 0), PageSpan{0, 0}},
      {0, all(), std::nullopt},
      {0, current(1), std::nullopt},
      {0, range(1, 2), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(print_page_span(c.pages, c.selection), c.span)
        << c.pages << " pages, kind " << static_cast<int>(c.selection.kind);
  }
}

// The resolution is kept between 72 and 300 dpi. An extent in points becomes pixels at 72 points
// an inch, rounded up: 72 pt at 300 dpi is exactly 300 pixels.
TEST(RenderSize, ResolutionIsLimitedAndExtentsRoundUp) {
  EXPECT_EQ(render_resolution(50), 72);
  EXPECT_EQ(render_resolution(72), 72);
  EXPECT_EQ(render_resolution(600), 300);
  EXPECT_EQ(render_resolution(150), 150);
  // A4 at 300 dpi: 2480.33 and 3507.88 pixels, rounded up.
  EXPECT_EQ(bitmap_extent(595.28f, 300), 2481u);
  EXPECT_EQ(bitmap_extent(841.89f, 300), 3508u);
  EXPECT_EQ(bitmap_extent(72.0f, 300), 300u);
  // Zero, negative and NaN extents give one pixel, so none of these inputs yields a zero side; an
  // extent too large for 32 bits gives the largest value instead.
  EXPECT_EQ(bitmap_extent(0.0f, 300), 1u);
  EXPECT_EQ(bitmap_extent(-40.0f, 300), 1u);
  EXPECT_EQ(bitmap_extent(std::numeric_limits<float>::quiet_NaN(), 300), 1u);
  EXPECT_EQ(bitmap_extent(1e30f, 300), std::numeric_limits<std::uint32_t>::max());
}

// Paper and printable area are the same size here, with zero offsets and one resolution for both
// axes.
DeviceCaps printable(std::int32_t width, std::int32_t height, std::int32_t dpi) {
  return DeviceCaps{width, height, 0, 0, width, height, dpi, dpi};
}

// Expected rectangles are x, y, width and height in device pixels, measured from the printable
// area. Fit scales the bitmap size sw by sh: 2480 × 3508 into 4800 × 6600 is limited by height,
// which gives width 4666 and x = (4800 − 4666) / 2 = 67. Actual size converts the points at the
// device resolution instead: 360 pt at 100 dpi is 500 pixels.
TEST(PagePlacement, ScaleAndPlacementCases) {
  constexpr auto fit = PrintScaleMode::fit, actual = PrintScaleMode::actual;
  constexpr auto center = PrintPlacement::center, top = PrintPlacement::top;
  constexpr auto bottom = PrintPlacement::bottom, left = PrintPlacement::left;
  constexpr auto right = PrintPlacement::right;
  const DeviceCaps a4_600{4961, 7016, 150, 150, 4661, 6716, 600, 600};
  const DeviceCaps box = printable(1000, 1000, 100);
  const DeviceCaps area = printable(4800, 6600, 600);
  struct Case {
    const char* what;
    DeviceCaps caps;
    PrintScaleMode scale;
    PrintPlacement placement;
    float width_pt, height_pt;
    std::int32_t sw, sh;
    DeviceRect expected;
  } cases[] = {
      // Actual size uses the device's own resolution: A4 at 600 dpi is 4961 × 7016.
      {"actual A4", a4_600, actual, center, 595.28f, 841.89f, 2481, 3508, {-150, -150, 4961, 7016}},
      {"fit 2480 x 3508", area, fit, center, 595.28f, 841.89f, 2480, 3508, {67, 0, 4666, 6600}},
      {"fit enlarges", printable(1000, 1000, 300), fit, top, 72, 36, 300, 150, {0, 0, 1000, 500}},
      {"top keeps x centred", box, actual, top, 360, 360, 500, 500, {250, 0, 500, 500}},
      {"bottom", box, actual, bottom, 360, 360, 500, 500, {250, 500, 500, 500}},
      {"left keeps y centred", box, actual, left, 360, 360, 500, 500, {0, 250, 500, 500}},
      {"right", box, actual, right, 360, 360, 500, 500, {500, 250, 500, 500}},
      // Wider than the printable area: centre goes negative, left and right start at 0.
      {"wide, centre", box, actual, center, 1440, 360, 2000, 500, {-500, 250, 2000, 500}},
      {"wide, left", box, actual, left, 1440, 360, 2000, 500, {0, 250, 2000, 500}},
      {"wide, right", box, actual, right, 1440, 360, 2000, 500, {0, 250, 2000, 500}},
      {"odd excess", box, actual, center, 1447.2f, 7.2f, 2010, 10, {-505, 495, 2010, 10}},
      {"a point-sized page is a pixel", box, actual, center, 0.1f, 0.1f, 1, 1, {499, 499, 1, 1}},
  };
  // The label names the failing row. In the last row, 999 spare pixels halve to 499, so a leftover
  // odd pixel goes after the image.
  for (const auto& c : cases) {
    EXPECT_EQ(place_page_image(c.caps, c.scale, c.placement, c.width_pt, c.height_pt, c.sw, c.sh),
              c.expected)
        << c.what;
  }
}

// Both results become points at 72 to the inch: 21000 hundredths of a millimetre is 210 mm, or
// 595.2756 pt.
TEST(SheetLayout, PointsFromDevicePixels) {
  const MediaEntry a4{9, "iso_a4_210x297mm", 21000, 29700, 635, 635, 635, 635};
  // Portrait A4 at 600 dpi with quarter-inch margins.
  print::SheetLayout portrait =
      sheet_layout(a4, false, {4961, 7016, 150, 150, 4661, 6716, 600, 600}, {0, 63, 4661, 6590});
  EXPECT_NEAR(portrait.width, 595.2756, 1e-3);
  EXPECT_NEAR(portrait.height, 841.8898, 1e-3);
  // The printable rectangle starts at the device offset, 150 px at 600 dpi = 18 pt, and is 4661 ×
  // 0.12 = 559.32 pt wide.
  EXPECT_EQ(portrait.printable, (print::PointRect{18, 18, 559.32, 805.92}));
  EXPECT_NEAR(portrait.image.x, 18, 1e-9);
  // The image rectangle is placed relative to the printable area: y = 18 + 63 × 72 / 600 = 25.56.
  EXPECT_NEAR(portrait.image.y, 25.56, 1e-9);
  EXPECT_NEAR(portrait.image.width, 559.32, 1e-9);
  EXPECT_NEAR(portrait.image.height, 790.8, 1e-9);
  // Landscape turns the sheet; the image may start left of the printable area.
  print::SheetLayout landscape =
      sheet_layout(a4, true, {7016, 4961, 300, 150, 6716, 4661, 600, 300}, {-100, 0, 6590, 4661});
  EXPECT_NEAR(landscape.width, 841.8898, 1e-3);
  EXPECT_NEAR(landscape.height, 595.2756, 1e-3);
  EXPECT_NEAR(landscape.printable.x, 36, 1e-9);
  EXPECT_NEAR(landscape.printable.y, 36, 1e-9);
  // Each axis uses its own resolution: printable.y is 150 px at 300 dpi = 36 pt, and image.x = 36
  // − 100 × 72 / 600 = 24.
  EXPECT_NEAR(landscape.image.x, 24, 1e-9);
  EXPECT_NEAR(landscape.image.height, 4661 * 72.0 / 300, 1e-9);
}

}  // namespace
}  // namespace velno::print
