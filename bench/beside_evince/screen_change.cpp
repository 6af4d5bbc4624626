// What the viewer benchmark reads off the screen: when a region of the X
// display stops changing after an input or a launch, the way a user sees a
// page come and settle.
//   bench-screen-change view <x> <y> <width> <height>
//     reads a window's region once and prints "<x> <y> <width> <height>": the
//     part of it where the document view shows (below the menus and toolbar,
//     inside the window's frame, left of a scroll bar), in screen coordinates.
//   bench-screen-change launch <x> <y> <width> <height> <settle ms> <timeout ms> <ready file>
//     reads the region, creates <ready file> (the caller then starts the
//     program), and reads it every 2 ms until it has changed and then stayed
//     as it is for <settle ms>; prints "<first ns> <last ns>": the wall-clock
//     times of the first read that differed from the one before the launch
//     and of the last read that differed from its predecessor.
//   bench-screen-change key <keysym>[+<keysym>...] <x> <y> <width> <height>
//                       <settle ms> <timeout ms>
//   bench-screen-change click <px> <py> <x> <y> <width> <height> <settle ms> <timeout ms>
//     reads the region, sends the key (keys joined by "+", as Control_L+equal,
//     are pressed together; or a click of the first button at <px>,<py>, once
//     the pointer has come to rest there, the pointer then leaving for the
//     screen's far corner) through the XTest extension, and
//     reads the region every 2 ms as above; prints "<first ms> <last ms>
//     <input ns>": the times from the input (the press) to the first read that
//     showed a change and to the last read that changed, and the wall-clock
//     time of the input (for the programs' own time marks).
// Exits 1 when nothing changed before the timeout, 2 on a usage or display
// failure.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "screen_region.hpp"

namespace {

using velno::bench::parse_region;
using velno::bench::read_pixels;
using velno::bench::ScreenBox;
using velno::bench::wall_clock_ns;

using Clock = std::chrono::steady_clock;

constexpr auto kPollEvery = std::chrono::milliseconds(2);

// The view's background shows left of a fitted page, half way down: the view
// begins where that colour begins, walking up from there, and ends where it
// ends walking down; its right edge is where that colour is last seen on the
// same row (a scroll bar or a frame stands right of it).
int view(Display* display, const ScreenBox& window) {
  const std::vector<unsigned long> pixels = read_pixels(display, window);
  if (pixels.empty()) {
    std::fprintf(stderr, "bench-screen-change: cannot read the screen region\n");
    return 2;
  }
  const auto at = [&](int col, int row) {
    return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(window.width) +
                  static_cast<std::size_t>(col)];
  };
  const int column = std::min(8, window.width - 1);
  const int middle = window.height / 2;
  const unsigned long background = at(column, middle);
  int top = middle;
  while (top > 0 && at(column, top - 1) == background) --top;
  int bottom = middle;
  while (bottom + 1 < window.height && at(column, bottom + 1) == background) ++bottom;
  int left = column;
  while (left > 0 && at(left - 1, middle) == background) --left;
  int right = window.width - 1;
  while (right > column && at(right, middle) != background) --right;
  if (bottom - top < 50 || right - left < 50) {
    std::fprintf(stderr, "bench-screen-change: no document view in the window\n");
    return 1;
  }
  std::printf("%d %d %d %d\n", window.x + left, window.y + top, right - left + 1, bottom - top + 1);
  return 0;
}

struct Changes {
  std::optional<Clock::time_point> first;
  Clock::time_point last;
  long long first_ns = 0;
  long long last_ns = 0;
};

// Reads the region until it has changed from `before` and then stayed as it
// is for `settle`, or until `timeout` from `since`.
std::optional<Changes> watch(Display* display, const ScreenBox& region, std::vector<unsigned long> before,
                             Clock::time_point since, std::chrono::milliseconds settle,
                             std::chrono::milliseconds timeout) {
  Changes changes;
  std::vector<unsigned long> previous = std::move(before);
  while (true) {
    const Clock::time_point read_at = Clock::now();
    const long long read_ns = wall_clock_ns();
    std::vector<unsigned long> now = read_pixels(display, region);
    if (now.empty()) return std::nullopt;
    if (now != previous) {
      if (!changes.first) {
        changes.first = read_at;
        changes.first_ns = read_ns;
      }
      changes.last = read_at;
      changes.last_ns = read_ns;
      previous = std::move(now);
    }
    if (changes.first && read_at - changes.last >= settle) return changes;
    if (read_at - since >= timeout) return changes.first ? std::optional(changes) : std::nullopt;
    std::this_thread::sleep_for(kPollEvery);
  }
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A key, or keys joined by "+" (Control_L+equal): pressed in order, released
// in the reverse order.
bool send_key(Display* display, const char* keys) {
  std::vector<KeyCode> codes;
  const std::string_view all = keys;
  for (std::size_t at = 0; at <= all.size();) {
    const std::size_t end = std::min(all.find('+', at), all.size());
    const KeySym keysym = XStringToKeysym(std::string(all.substr(at, end - at)).c_str());
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) return false;
    codes.push_back(code);
    at = end + 1;
  }
  for (const KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code)
    XTestFakeKeyEvent(display, *code, False, CurrentTime);
  XFlush(display);
  return true;
}

// The pointer comes to rest on <x>,<y> before a click, as a hand's does: a
// press sent with the pointer's arrival reached a WebKitGTK page some 17 ms
// later than one of a resting pointer, behind the motion before it, a wait no
// hand's click has and a key never has.
constexpr auto kPointerRest = std::chrono::milliseconds(250);

void rest_pointer(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(kPointerRest);
}

void send_click(Display* display) {
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  // The pointer leaves at once, so that no tooltip of what was clicked comes
  // up over the view a moment later.
  XTestFakeMotionEvent(display, DefaultScreen(display), DisplayWidth(display, DefaultScreen(display)) - 1,
                       DisplayHeight(display, DefaultScreen(display)) - 1, CurrentTime);
  XFlush(display);
}

int usage() {
  std::fprintf(stderr,
               "usage: bench-screen-change view <x> <y> <width> <height>\n"
               "       bench-screen-change launch <x> <y> <width> <height> <settle ms> <timeout ms> <ready file>\n"
               "       bench-screen-change key <keysym> <x> <y> <width> <height> <settle ms> <timeout ms>\n"
               "       bench-screen-change click <px> <py> <x> <y> <width> <height> <settle ms> <timeout ms>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  // Where the region starts among the arguments, and how many come in all.
  int region_at = 0;
  int expected = 0;
  if (mode == "view") region_at = 2, expected = 6;
  if (mode == "launch") region_at = 2, expected = 9;
  if (mode == "key") region_at = 3, expected = 9;
  if (mode == "click") region_at = 4, expected = 10;
  ScreenBox region;
  if (expected == 0 || argc != expected || !parse_region(argv + region_at, region)) return usage();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench-screen-change: cannot open the display\n");
    return 2;
  }
  if (mode == "view") {
    const int status = view(display, region);
    XCloseDisplay(display);
    return status;
  }
  const std::chrono::milliseconds settle(std::atol(argv[region_at + 4]));
  const std::chrono::milliseconds timeout(std::atol(argv[region_at + 5]));
  if (mode == "click") rest_pointer(display, std::atoi(argv[2]), std::atoi(argv[3]));
  std::vector<unsigned long> before = read_pixels(display, region);
  if (before.empty()) {
    std::fprintf(stderr, "bench-screen-change: cannot read the screen region\n");
    return 2;
  }
  int status = 0;
  if (mode == "launch") {
    std::ofstream(argv[region_at + 6]).put('\n');
    const std::optional<Changes> seen = watch(display, region, std::move(before), Clock::now(), settle, timeout);
    if (seen) std::printf("%lld %lld\n", seen->first_ns, seen->last_ns);
    status = seen ? 0 : 1;
  } else {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
      std::fprintf(stderr, "bench-screen-change: the display has no XTest extension\n");
      XCloseDisplay(display);
      return 2;
    }
    const Clock::time_point input_at = Clock::now();
    const long long input_ns = wall_clock_ns();
    if (mode == "key") {
      if (!send_key(display, argv[2])) {
        std::fprintf(stderr, "bench-screen-change: no key %s on the display's keyboard\n", argv[2]);
        XCloseDisplay(display);
        return 2;
      }
    } else {
      send_click(display);
    }
    const std::optional<Changes> seen = watch(display, region, std::move(before), input_at, settle, timeout);
    if (seen) {
      std::printf("%.1f %.1f %lld\n", ms_between(input_at, *seen->first), ms_between(input_at, seen->last),
                  input_ns);
    }
    status = seen ? 0 : 1;
  }
  XCloseDisplay(display);
  return status;
}
