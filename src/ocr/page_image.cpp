/*
 * Turns a rendered page into the image handed to the recogniser. ocr_image_size picks the render
 * size and copy_bgra_rows strips the bitmap's row padding. prepare_page_image optionally greys the
 * image, equalises its contrast, smooths it and straightens it, returning BGRA together with the
 * turn it applied. The skew search and the turn both rotate about the image centre with the same
 * sign convention, so boxes found on a straightened image can be carried back through ImageTurn.
 */
#include "ocr/page_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/fit_size.hpp"

namespace velno {
namespace {

// At 200 dpi a page side longer than 4096 / 200 × 72 = 1474.56 points exceeds this cap and is
// scaled down.
constexpr std::uint32_t kMaxSide = 4096;
constexpr float kDpi = 200.0f;

std::uint8_t byte_of(float value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }
std::uint8_t byte_of(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

std::size_t pixel_count(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::size_t>(width) * height;
}

}  // namespace

OcrImageSize ocr_image_size(float width_pt, float height_pt) {
  // Points to pixels: an A4 width of 595 pt gives ceil(595 / 72 × 200) = ceil(1652.8) = 1653.
  std::uint32_t w = saturating_u32(std::ceil(width_pt / 72.0f * kDpi));
  std::uint32_t h = saturating_u32(std::ceil(height_pt / 72.0f * kDpi));
  const std::uint32_t longer = std::max(w, h);
  // Both sides scale by one factor so the aspect ratio stays. For 5000 × 3000, s ≈ 0.8192 gives
  // 4096 × 2458. The clamp catches float rounding that would push the ceil of the longer side past
  // 4096.
  if (longer > kMaxSide) {
    const float s = static_cast<float>(kMaxSide) / static_cast<float>(longer);
    w = std::clamp(saturating_u32(std::ceil(static_cast<float>(w) * s)), 1u, kMaxSide);
    h = std::clamp(saturating_u32(std::ceil(static_cast<float>(h) * s)), 1u, kMaxSide);
  }
  // A zero-sized page still yields a 1 × 1 image.
  return {std::max(w, 1u), std::max(h, 1u)};
}

std::vector<std::uint8_t> copy_bgra_rows(std::span<const std::uint8_t> bitmap, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t stride) {
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // Prefilled with 255 so rows a short bitmap cannot supply come out opaque white.
  std::vector<std::uint8_t> out(row * height, 255);
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t from = y * stride;
    // Stops at the first row the bitmap does not fully hold instead of reading past its end.
    if (from + row > bitmap.size()) break;
    std::memcpy(out.data() + y * row, bitmap.data() + from, row);
  }
  return out;
}

std::vector<std::uint8_t> bgra_to_gray(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                       std::uint32_t height) {
  std::vector<std::uint8_t> gray(pixel_count(width, height));
  for (std::size_t i = 0; i < gray.size(); ++i) {
    const std::uint8_t* px = bgra.data() + 4 * i;
    // Needs four bytes per pixel in bgra: px[0] is blue, px[1] green, px[2] red.
    const float blue_green = 0.114f * static_cast<float>(px[0]) + 0.587f * static_cast<float>(px[1]);
    gray[i] = byte_of(blue_green + 0.299f * static_cast<float>(px[2]));
  }
  return gray;
}

std::vector<std::uint8_t> gray_to_bgra(std::span<const std::uint8_t> gray, std::uint32_t width,
                                       std::uint32_t height) {
  std::vector<std::uint8_t> bgra(pixel_count(width, height) * 4);
  for (std::size_t i = 0; i < pixel_count(width, height); ++i) {
    std::uint8_t* px = bgra.data() + 4 * i;
    px[0] = px[1] = px[2] = gray[i];
    px[3] = 255;
  }
  return bgra;
}

void equalize_gray_contrast(std::span<std::uint8_t> gray, std::uint32_t width, std::uint32_t height) {
  std::array<std::uint32_t, 256> cdf{};
  // Histogram first, then turned in place into cumulative counts.
  for (const std::uint8_t level : gray) ++cdf[level];
  for (std::size_t v = 1; v < cdf.size(); ++v) cdf[v] += cdf[v - 1];
  const std::uint32_t cdf_min = *std::ranges::find_if(cdf, [](std::uint32_t c) { return c != 0; });
  const std::uint32_t n = width * height;
  // When every pixel shares one level, n equals cdf_min, and returning here avoids a division by
  // zero.
  if (n <= cdf_min) return;
  const auto spread = static_cast<float>(n - cdf_min);
  std::array<std::uint8_t, 256> lut{};
  for (std::size_t v = 0; v < lut.size(); ++v) {
    // Maps the darkest level present to 0 and the brightest to 255. With 100 pixels, 10 at the
    // darkest level and a cumulative 55 at v, v maps to round(45 × 255 / 90) = round(127.5) = 128.
    const std::uint32_t d = cdf[v] > cdf_min ? cdf[v] - cdf_min : 0;
    lut[v] = byte_of(static_cast<float>(d) * 255.0f / spread);
  }
  for (std::uint8_t& level : gray) level = lut[level];
}

std::vector<std::uint8_t> smooth_gray(std::span<const std::uint8_t> gray, std::uint32_t width,
                                      std::uint32_t height) {
  std::vector<std::uint8_t> out(gray.begin(), gray.end());
  if (width < 3 || height < 3) return out;
  static constexpr std::uint32_t kWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t sum = 0;
      // Only weights that fall inside the image count, so a corner pixel divides by 4 + 2 + 2 + 1
      // = 9 rather than 16.
      std::uint32_t divisor = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        const std::int64_t ny = static_cast<std::int64_t>(y) + dy;
        if (ny < 0 || ny >= height) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const std::int64_t nx = static_cast<std::int64_t>(x) + dx;
          if (nx < 0 || nx >= width) continue;
          const std::uint32_t weight = kWeights[dy + 1][dx + 1];
          sum += weight * gray[static_cast<std::size_t>(ny) * width + static_cast<std::size_t>(nx)];
          divisor += weight;
        }
      }
      // Integer division, so the weighted mean is rounded down.
      out[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(sum / divisor);
    }
  }
  return out;
}

// Each dark pixel is projected onto the row it would fall in if the image were turned about its
// centre. The angle whose row counts vary most, by the sum of squared deviations from their mean,
// wins, because level text lines give tall peaks between empty gaps.
double find_skew_angle(std::span<const std::uint8_t> gray, std::uint32_t width, std::uint32_t height) {
  const double cx = width * 0.5;
  const double cy = height * 0.5;
  double best = 0.0;
  double best_score = 0.0;
  std::vector<std::uint64_t> rows(height);
  // Twenty-one angles from −5 to +5; the slack in the bound keeps +5 among them.
  for (double a = -5.0; a <= 5.000000001; a += 0.5) {
    const double radians = a * std::numbers::pi / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    std::ranges::fill(rows, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* line = gray.data() + static_cast<std::size_t>(y) * width;
      const double down = (y - cy) * c;
      for (std::uint32_t x = 0; x < width; ++x) {
        if (line[x] >= 128) continue;
        // The same row as ImageTurn gives: (y − cy)·cos a − (x − cx)·sin a + cy. Dark pixels
        // projecting outside the image are not counted.
        const double row = std::round(down - (x - cx) * s + cy);
        if (row >= 0 && row < height) ++rows[static_cast<std::size_t>(row)];
      }
    }
    double total = 0;
    for (const std::uint64_t count : rows) total += static_cast<double>(count);
    const double mean = total / height;
    double score = 0;
    for (const std::uint64_t count : rows) {
      const double off = static_cast<double>(count) - mean;
      score += off * off;
    }
    // The strict comparison keeps the first, most negative angle on ties. An image without dark
    // pixels scores 0 everywhere, so 0 is returned.
    if (score > best_score) {
      best = a;
      best_score = score;
    }
  }
  return best;
}

// Centre, cosine and sine are computed once, so source_of is only a few multiply-adds per point.
ImageTurn::ImageTurn(std::uint32_t width, std::uint32_t height, double degrees)
    : cx_(width * 0.5),
      cy_(height * 0.5),
      cos_(std::cos(degrees * std::numbers::pi / 180)),
      sin_(std::sin(degrees * std::numbers::pi / 180)) {}

std::vector<std::uint8_t> rotate_gray_to_bgra(std::span<const std::uint8_t> gray, std::uint32_t width,
                                              std::uint32_t height, double degrees) {
  // Every channel of the grey image's BGRA form carries the grey value (alpha
  // 255, as the white outside does), so one channel computed stands for all.
  const ImageTurn turn(width, height, degrees);
  auto at = [&](double x, double y) -> double {
    // Samples outside the image read as white.
    if (x < 0 || y < 0 || x >= width || y >= height) return 255.0;
    return gray[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
  };
  std::vector<std::uint8_t> out(gray.size(), 255);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const ImageTurn::Point source = turn.source_of(x, y);
      const double x0 = std::floor(source.x);
      const double y0 = std::floor(source.y);
      const double fx = source.x - x0;
      const double fy = source.y - y0;
      // A source at (10.25, 4.5) takes 0.75 × 0.5 from each of (10, 4) and (10, 5), and 0.25 × 0.5
      // from each of (11, 4) and (11, 5).
      const double value = at(x0 + 1, y0 + 1) * fx * fy + at(x0 + 1, y0) * fx * (1 - fy) +
                           at(x0, y0) * (1 - fx) * (1 - fy) + at(x0, y0 + 1) * (1 - fx) * fy;
      out[static_cast<std::size_t>(y) * width + x] = byte_of(value);
    }
  }
  return gray_to_bgra(out, width, height);
}

PreparedPageImage prepare_page_image(std::vector<std::uint8_t> bgra, std::uint32_t width, std::uint32_t height,
                                     const OcrOptions& options) {
  // With no option set the colour render passes through as it is, with turned_degrees 0.
  if (!options.contrast && !options.denoise && !options.deskew) return {std::move(bgra)};
  std::vector<std::uint8_t> gray = bgra_to_gray(bgra, width, height);
  // Releases the colour buffer early, since only the grey copy is used from here on.
  bgra = {};
  if (options.contrast) equalize_gray_contrast(gray, width, height);
  if (options.denoise) gray = smooth_gray(gray, width, height);
  // The skew search is skipped for images under 8 pixels a side. The image is turned by the
  // negative of the found angle to level its lines. Since the angles come in half-degree steps,
  // the 0.25 test turns it for any non-zero angle.
  if (options.deskew && width >= 8 && height >= 8) {
    const double best = find_skew_angle(gray, width, height);
    if (std::abs(best) > 0.25) return {rotate_gray_to_bgra(gray, width, height, -best), -best};
  }
  // Reached when no turn was applied, so turned_degrees stays 0.
  return {gray_to_bgra(gray, width, height)};
}

}  // namespace velno
