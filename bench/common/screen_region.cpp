/*
 * Reads a screen region off the root window as 24-bit pixel values, reads the real-time clock, and
 * parses a region from four arguments.
 */
#include "screen_region.hpp"

#include <X11/Xutil.h>

#include <time.h>

#include <cstdlib>

namespace velno::bench {

std::vector<unsigned long> read_pixels(Display* display, const ScreenBox& region) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), region.x, region.y,
                            static_cast<unsigned>(region.width), static_cast<unsigned>(region.height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return {};
  std::vector<unsigned long> pixels;
  pixels.reserve(static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height));
  for (int row = 0; row < region.height; ++row) {
    // The mask keeps only the low 24 bits, so bits above them never make two equal screens differ.
    for (int col = 0; col < region.width; ++col) pixels.push_back(XGetPixel(image, col, row) & 0xffffff);
  }
  XDestroyImage(image);
  return pixels;
}

long long wall_clock_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // For example, 2 s and 5 ns give 2'000'000'005.
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

bool parse_region(char** argv, ScreenBox& region) {
  region.x = std::atoi(argv[0]);
  region.y = std::atoi(argv[1]);
  region.width = std::atoi(argv[2]);
  region.height = std::atoi(argv[3]);
  // atoi reads non-numbers as 0, so a bad width or height fails; only the corner and the size are
  // checked.
  return region.x >= 0 && region.y >= 0 && region.width > 0 && region.height > 0;
}

}  // namespace velno::bench
