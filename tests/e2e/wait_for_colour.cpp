// Watches a region of the X11 screen until at least <min pixels> of its pixels
// fall in a colour box (or, with "gone", until fewer do), then prints where the
// first such pixel is, when the screen was read and the box those pixels fill.
//   wait_for_colour <x> <y> <width> <height> <R0-R1,G0-G1,B0-B1> <min pixels> <timeout ms> [gone]
// Prints "<x> <y> <left> <top> <right> <bottom> <wall clock in ns>" (screen
// coordinates, right and bottom past the last pixel; -1 for each when none;
// the clock that `date +%s%N` reads) and exits 0; exits 1 when the time runs out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct ColourBox {
  int lo[3];
  int hi[3];
};

bool parse_box(const char* text, ColourBox& box) {
  return std::sscanf(text, "%d-%d,%d-%d,%d-%d", &box.lo[0], &box.hi[0], &box.lo[1], &box.hi[1], &box.lo[2],
                     &box.hi[2]) == 6;
}

bool inside(const ColourBox& box, unsigned long pixel) {
  const int rgb[3] = {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                      static_cast<int>(pixel & 0xff)};
  for (int i = 0; i < 3; ++i) {
    if (rgb[i] < box.lo[i] || rgb[i] > box.hi[i]) return false;
  }
  return true;
}

long long wall_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  ColourBox box{};
  const bool gone = argc == 9 && std::strcmp(argv[8], "gone") == 0;
  if ((argc != 8 && !gone) || !parse_box(argv[5], box)) {
    std::fprintf(stderr,
                 "usage: wait_for_colour <x> <y> <width> <height> <R0-R1,G0-G1,B0-B1> <min pixels> <timeout ms> "
                 "[gone]\n");
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const auto width = static_cast<unsigned>(std::atoi(argv[3]));
  const auto height = static_cast<unsigned>(std::atoi(argv[4]));
  const long min_pixels = std::atol(argv[6]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(argv[7]));

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wait_for_colour: cannot open the display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  int status = 1;
  while (std::chrono::steady_clock::now() < deadline) {
    const long long seen_at = wall_clock_ns();
    XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
      std::fprintf(stderr, "wait_for_colour: cannot read the screen region\n");
      status = 2;
      break;
    }
    long count = 0;
    int first_x = -1;
    int first_y = -1;
    int left = -1, top = -1, right = -1, bottom = -1;
    for (unsigned row = 0; row < height; ++row) {
      for (unsigned col = 0; col < width; ++col) {
        if (!inside(box, XGetPixel(image, static_cast<int>(col), static_cast<int>(row)))) continue;
        const int px = x + static_cast<int>(col);
        const int py = y + static_cast<int>(row);
        if (count++ == 0) {
          first_x = left = right = px;
          first_y = top = py;
        }
        if (px < left) left = px;
        if (px > right) right = px;
        bottom = py;
      }
    }
    XDestroyImage(image);
    if ((count >= min_pixels) != gone) {
      if (count > 0) {
        ++right;
        ++bottom;
      }
      std::printf("%d %d %d %d %d %d %lld\n", first_x, first_y, left, top, right, bottom, seen_at);
      status = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XCloseDisplay(display);
  return status;
}
