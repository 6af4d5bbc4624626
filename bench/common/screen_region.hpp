#pragma once
// A region of the X display as the benchmarks that time the screen read it:
// its pixels, the wall clock the programs' own time marks use, and the region
// as given on a command line.
#include <X11/Xlib.h>

#include <vector>

namespace velno::bench {

struct ScreenBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The region's pixels as 0xRRGGBB, row by row; empty when the read failed.
std::vector<unsigned long> read_pixels(Display* display, const ScreenBox& region);

// The system's real-time clock in nanoseconds.
long long wall_clock_ns();

// <x> <y> <width> <height> from four arguments; false unless the corner is on
// the screen and the size is not empty.
bool parse_region(char** argv, ScreenBox& region);

}  // namespace velno::bench
