/*
 * Works out where printed pages go. print_page_span turns a page selection into a 0-based span
 * clamped to the document; render_resolution and bitmap_extent size the bitmap each page is
 * rendered into; place_page_image fits that image into the device's printable area by scale mode
 * and placement; and sheet_layout converts device pixels back to points on the oriented sheet.
 * Image rectangles are relative to the printable area, and sheet_layout adds the physical offsets
 * to measure them from the sheet's corner.
 */
#include "print/page_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velno::print {
namespace {

// k − 1 for a 1-based number, with 0 read as 0.
std::uint32_t index_of(std::uint32_t number) { return number == 0 ? 0 : number - 1; }

// To the nearest integer, halves away from zero, limited to the signed
// 32-bit range; not a number gives 0.
std::int32_t round_to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

}  // namespace

// 1-based numbers become indices clamped to the last page, and a backwards range is reordered.
// Example: 10 pages, from 12 to 3, gives indices 11 and 2 and the span {2, 9}.
std::optional<PageSpan> print_page_span(std::uint32_t page_count, const PageSelection& pages) {
  if (page_count == 0) return std::nullopt;
  const std::uint32_t last_page = page_count - 1;
  switch (pages.kind) {
    case PageSelection::Kind::all:
      return PageSpan{0, last_page};
    case PageSelection::Kind::current: {
      const std::uint32_t i = std::min(index_of(pages.current_page), last_page);
      return PageSpan{i, i};
    }
    case PageSelection::Kind::range: {
      const std::uint32_t a = index_of(pages.from);
      const std::uint32_t b = index_of(pages.to);
      return PageSpan{std::min(std::min(a, b), last_page), std::min(std::max(a, b), last_page)};
    }
  }
  return std::nullopt;
}

// Example: a 600 dpi device renders pages at 300.
int render_resolution(int device_dpi) { return std::clamp(device_dpi, 72, 300); }

std::uint32_t bitmap_extent(float points, int resolution) {
  // Example: 612 pt at 150 gives 612 / 72 × 150 = 1275 pixels; the result is at least 1, and 2^32
  // or more saturates.
  const float pixels = std::fmax(std::ceil(points / 72.0f * static_cast<float>(resolution)), 1.0f);
  if (pixels >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(pixels);
}

DeviceRect place_page_image(const DeviceCaps& caps, PrintScaleMode scale, PrintPlacement placement,
                            float width_pt, float height_pt, std::int32_t bitmap_width,
                            std::int32_t bitmap_height) {
  std::int32_t dw = 0;
  std::int32_t dh = 0;
  if (scale == PrintScaleMode::actual) {
    // The device's own resolution, not the one the page was rendered at.
    dw = round_to_i32(static_cast<double>(width_pt) / 72.0 * caps.logpixels_x);
    dh = round_to_i32(static_cast<double>(height_pt) / 72.0 * caps.logpixels_y);
  } else {
    const double sw = std::max(bitmap_width, 1);
    const double sh = std::max(bitmap_height, 1);
    // The smaller ratio makes the whole bitmap fit. Example: a 2400 x 3200 area and a 1275 x 1650
    // bitmap give s = 1.882, so the image is 2400 x 3106.
    const double s = std::min(caps.horzres / sw, caps.vertres / sh);
    dw = round_to_i32(sw * s);
    dh = round_to_i32(sh * s);
  }
  dw = std::max(dw, 1);
  dh = std::max(dh, 1);
  // The spare room is negative when the image is larger than the area; centring then gives
  // negative offsets, and bottom and right are held at 0.
  const std::int64_t ex = std::int64_t{caps.horzres} - dw;
  const std::int64_t ey = std::int64_t{caps.vertres} - dh;
  std::int64_t x = ex / 2;
  std::int64_t y = ey / 2;
  switch (placement) {
    case PrintPlacement::top:
      y = 0;
      break;
    case PrintPlacement::bottom:
      y = std::max<std::int64_t>(ey, 0);
      break;
    case PrintPlacement::left:
      x = 0;
      break;
    case PrintPlacement::right:
      x = std::max<std::int64_t>(ex, 0);
      break;
    case PrintPlacement::center:
      break;
  }
  return DeviceRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), dw, dh};
}

SheetLayout sheet_layout(const MediaEntry& paper, bool landscape, const DeviceCaps& caps,
                         const DeviceRect& image) {
  // A dpi of 0 or less is taken as 1.
  const double dpi_x = std::max(caps.logpixels_x, 1);
  const double dpi_y = std::max(caps.logpixels_y, 1);
  auto across = [&](double pixels) { return pixels * 72.0 / dpi_x; };
  auto down = [&](double pixels) { return pixels * 72.0 / dpi_y; };
  SheetLayout layout;
  // Example: a width of 21000 hundredths of a millimetre is 21000 × 72 / 2540 = 595.3 points.
  layout.width = (landscape ? paper.length : paper.width) * kPointsPerHundredthMm;
  layout.height = (landscape ? paper.width : paper.length) * kPointsPerHundredthMm;
  layout.printable = {across(caps.physical_offset_x), down(caps.physical_offset_y),
                      across(caps.horzres), down(caps.vertres)};
  layout.image = {across(static_cast<double>(caps.physical_offset_x) + image.x),
                  down(static_cast<double>(caps.physical_offset_y) + image.y), across(image.width),
                  down(image.height)};
  return layout;
}

}  // namespace velno::print
