#pragma once
// Page images for recognition: the size a page is rendered at, and the
// optional clean-up of the rendered image (grey, contrast, smoothing, skew).
// Grey images are one byte a pixel, width × height bytes, top row first;
// BGRA images four bytes a pixel (B, G, R, A), rows without padding.
#include <cstdint>
#include <span>
#include <vector>

#include "ocr/ocr_options.hpp"

namespace velno {

struct OcrImageSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool operator==(const OcrImageSize&) const = default;
};

// 200 dpi, the longer side at most 4,096 pixels, each side at least 1.
OcrImageSize ocr_image_size(float width_pt, float height_pt);

// Tight BGRA rows copied out of a bitmap whose rows are `stride` bytes apart.
std::vector<std::uint8_t> copy_bgra_rows(std::span<const std::uint8_t> bitmap, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t stride);

// round(0.114 B + 0.587 G + 0.299 R) per pixel; alpha ignored.
std::vector<std::uint8_t> bgra_to_gray(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                       std::uint32_t height);
// B = G = R = the grey value, A = 255.
std::vector<std::uint8_t> gray_to_bgra(std::span<const std::uint8_t> gray, std::uint32_t width,
                                       std::uint32_t height);

// Histogram equalisation in place; an image of one level stays as it is.
void equalize_gray_contrast(std::span<std::uint8_t> gray, std::uint32_t width, std::uint32_t height);

// The 1 2 1 / 2 4 2 / 1 2 1 weighted mean of each 3 × 3 neighbourhood, the
// divisor being the weights that fall inside the image. Images under 3 × 3
// come back unchanged.
std::vector<std::uint8_t> smooth_gray(std::span<const std::uint8_t> gray, std::uint32_t width,
                                      std::uint32_t height);

// The angle in degrees (−5 to +5 in half degrees) at which the rows of dark
// pixels (below 128) line up best; 0 for an image without dark pixels. Lines
// that fall to the right (y grows with x) give a positive angle.
double find_skew_angle(std::span<const std::uint8_t> gray, std::uint32_t width, std::uint32_t height);

// A turn by `degrees` about the centre of a width × height image: for a
// point of the turned image, where it comes from in the image before the turn.
class ImageTurn {
 public:
  ImageTurn(std::uint32_t width, std::uint32_t height, double degrees);
  struct Point {
    double x = 0;
    double y = 0;
  };
  Point source_of(double x, double y) const {
    return {cos_ * (x - cx_) + sin_ * (y - cy_) + cx_, cos_ * (y - cy_) - sin_ * (x - cx_) + cy_};
  }

 private:
  double cx_, cy_, cos_, sin_;
};

// The grey image turned by `degrees` about its centre (bilinear, white where
// nothing of the image falls), as BGRA.
std::vector<std::uint8_t> rotate_gray_to_bgra(std::span<const std::uint8_t> gray, std::uint32_t width,
                                              std::uint32_t height, double degrees);

// The image handed to the recogniser: the rendered BGRA as it is when no
// option is set; otherwise grey, then contrast, smoothing and skew correction
// as chosen, in that order, back as BGRA. `turned_degrees` is the turn skew
// correction gave it about its centre (as rotate_gray_to_bgra takes it), 0
// when it was not turned.
struct PreparedPageImage {
  std::vector<std::uint8_t> bgra;
  double turned_degrees = 0;
};
PreparedPageImage prepare_page_image(std::vector<std::uint8_t> bgra, std::uint32_t width, std::uint32_t height,
                                     const OcrOptions& options);

}  // namespace velno
