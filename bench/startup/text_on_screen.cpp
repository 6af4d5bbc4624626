// What the start-up benchmark reads off the screen: dark text on a white
// ground inside a region of the X display, the way a user sees a page's first
// line appear.
//   bench-startup-screen locate <x> <y> <width> <height>
//     reads the region once and prints "<x> <y> <width> <height> <dark> <light>":
//     the box of the topmost line of text standing on white in it (screen
//     coordinates) and how many of the box's pixels are dark and light;
//     exits 1 when there is none.
//   bench-startup-screen watch <x> <y> <width> <height> <dark> <light> <timeout ms> <ready file>
//     creates <ready file> once the display is open, then reads the region
//     every 3 ms until at least <dark> of its pixels are dark and <light>
//     light, and prints "[startup] <wall-clock ns> on screen" (the clock the
//     programs' own marks use) for the first read that shows it; exits 1 when
//     the time runs out.
// "Dark" is every channel at most 100, "light" every channel at least 240: a
// window still blank, black, or the view's grey background is neither text
// nor page.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "screen_region.hpp"

namespace {

using velno::bench::parse_region;
using velno::bench::read_pixels;
using velno::bench::ScreenBox;
using velno::bench::wall_clock_ns;

constexpr int kDarkAtMost = 100;
constexpr int kLightAtLeast = 240;

enum class Shade : unsigned char { other, dark, light };

Shade shade_of(unsigned long pixel) {
  const int r = static_cast<int>((pixel >> 16) & 0xff);
  const int g = static_cast<int>((pixel >> 8) & 0xff);
  const int b = static_cast<int>(pixel & 0xff);
  if (r <= kDarkAtMost && g <= kDarkAtMost && b <= kDarkAtMost) return Shade::dark;
  if (r >= kLightAtLeast && g >= kLightAtLeast && b >= kLightAtLeast) return Shade::light;
  return Shade::other;
}

std::vector<Shade> read_shades(Display* display, const ScreenBox& region) {
  const std::vector<unsigned long> pixels = read_pixels(display, region);
  std::vector<Shade> shades;
  shades.reserve(pixels.size());
  for (const unsigned long pixel : pixels) shades.push_back(shade_of(pixel));
  return shades;
}

// A row holds text on white when it has dark pixels and is mostly light
// around them (a toolbar's icons or a grey background are not).
bool text_row(const std::vector<Shade>& shades, const ScreenBox& region, int row, int& first, int& last) {
  int dark = 0;
  int light = 0;
  first = -1;
  last = -1;
  for (int col = 0; col < region.width; ++col) {
    const Shade shade =
        shades[static_cast<std::size_t>(row) * static_cast<std::size_t>(region.width) + static_cast<std::size_t>(col)];
    if (shade == Shade::light) ++light;
    if (shade != Shade::dark) continue;
    ++dark;
    if (first < 0) first = col;
    last = col;
  }
  return dark > 0 && light >= 2 * (last - first + 1) / 3;
}

// The topmost run of text rows with its horizontal extent, as a region of
// the screen padded by two pixels.
std::optional<ScreenBox> topmost_text_line(const std::vector<Shade>& shades, const ScreenBox& region) {
  int top = -1;
  int bottom = -1;
  int left = region.width;
  int right = -1;
  for (int row = 0; row < region.height; ++row) {
    int first = 0;
    int last = 0;
    if (!text_row(shades, region, row, first, last)) {
      if (top >= 0) break;
      continue;
    }
    if (top < 0) top = row;
    bottom = row;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return std::nullopt;
  ScreenBox line;
  line.x = region.x + std::max(0, left - 2);
  line.y = region.y + std::max(0, top - 2);
  line.width = std::min(region.x + region.width, region.x + right + 3) - line.x;
  line.height = std::min(region.y + region.height, region.y + bottom + 3) - line.y;
  return line;
}

void count(const std::vector<Shade>& shades, long& dark, long& light) {
  dark = 0;
  light = 0;
  for (const Shade shade : shades) {
    if (shade == Shade::dark) ++dark;
    if (shade == Shade::light) ++light;
  }
}

// The view's background shows at the window's left edge half way down (a
// fitted page is centred with a margin): the view begins where that colour
// begins, walking up from there.
int view_top(const std::vector<unsigned long>& pixels, const ScreenBox& window) {
  const int column = std::min(4, window.width - 1);
  const auto at = [&](int row) {
    return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(window.width) +
                  static_cast<std::size_t>(column)];
  };
  int top = window.height / 2;
  while (top > 0 && at(top - 1) == at(window.height / 2)) --top;
  return top;
}

int locate(Display* display, const ScreenBox& window) {
  const std::vector<unsigned long> pixels = read_pixels(display, window);
  if (pixels.empty()) {
    std::fprintf(stderr, "bench-startup-screen: cannot read the screen region\n");
    return 2;
  }
  // Below the menus and the toolbar, whose icons are dark on light too.
  const int top = view_top(pixels, window);
  ScreenBox view = window;
  view.y = window.y + top;
  view.height = window.height - top;
  std::vector<Shade> shades;
  shades.reserve(pixels.size());
  for (std::size_t i = static_cast<std::size_t>(top) * static_cast<std::size_t>(window.width); i < pixels.size(); ++i) {
    shades.push_back(shade_of(pixels[i]));
  }
  const std::optional<ScreenBox> line = topmost_text_line(shades, view);
  if (!line) return 1;
  long dark = 0;
  long light = 0;
  count(read_shades(display, *line), dark, light);
  std::printf("%d %d %d %d %ld %ld\n", line->x, line->y, line->width, line->height, dark, light);
  return 0;
}

int watch(Display* display, const ScreenBox& region, long min_dark, long min_light, long timeout_ms,
          const char* ready_file) {
  std::ofstream(ready_file).put('\n');
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const long long seen_at = wall_clock_ns();
    const std::vector<Shade> shades = read_shades(display, region);
    if (shades.empty()) {
      std::fprintf(stderr, "bench-startup-screen: cannot read the screen region\n");
      return 2;
    }
    long dark = 0;
    long light = 0;
    count(shades, dark, light);
    if (dark >= min_dark && light >= min_light) {
      std::printf("[startup] %lld on screen\n", seen_at);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  ScreenBox region;
  const bool locating = argc == 6 && std::strcmp(argv[1], "locate") == 0;
  const bool watching = argc == 10 && std::strcmp(argv[1], "watch") == 0;
  if ((!locating && !watching) || !parse_region(argv + 2, region)) {
    std::fprintf(stderr,
                 "usage: bench-startup-screen locate <x> <y> <width> <height>\n"
                 "       bench-startup-screen watch <x> <y> <width> <height> <dark> <light> <timeout ms> "
                 "<ready file>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench-startup-screen: cannot open the display\n");
    return 2;
  }
  const int status = locating ? locate(display, region)
                              : watch(display, region, std::atol(argv[6]), std::atol(argv[7]),
                                      std::atol(argv[8]), argv[9]);
  XCloseDisplay(display);
  return status;
}
