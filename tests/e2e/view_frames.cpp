// The frames a region of the X display showed, for a test of what changed
// on the screen and when.
//   view_frames record <x> <y> <width> <height> <folder>
//     reads the region every 2 ms and writes each frame that differs from the
//     one before as <folder>/<wall-clock ns>.ppm, from the first read (after
//     which it creates <folder>/ready) until <folder>/stop appears (or two
//     minutes have passed, or 60 frames are written).
//   view_frames switch <folder> <ns>
//     in the frames of a window's client area, the document view (the rows
//     below the toolbar down to the bottom, as the last frame shows them:
//     the view's colour at the left edge) at <ns> and after: prints
//     "changes <n> differing <m> view <top> <bottom>", where n is the number
//     of frames after <ns> whose view differs from the frame before, and m
//     the number of the view's pixels that differ between the last frame
//     before <ns> and the last frame of all.
// Exits 2 on a usage, display or file failure.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Frame {
  long long ns = 0;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned long at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return static_cast<unsigned long>(rgb[i]) << 16 | static_cast<unsigned long>(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

long long wall_clock_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool read_region(Display* display, int x, int y, unsigned width, unsigned height, std::vector<unsigned char>& rgb) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  rgb.resize(std::size_t{width} * height * 3);
  std::size_t i = 0;
  for (unsigned row = 0; row < height; ++row) {
    for (unsigned col = 0; col < width; ++col) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
      rgb[i++] = static_cast<unsigned char>(pixel >> 16);
      rgb[i++] = static_cast<unsigned char>(pixel >> 8);
      rgb[i++] = static_cast<unsigned char>(pixel);
    }
  }
  XDestroyImage(image);
  return true;
}

int record(int x, int y, unsigned width, unsigned height, const std::filesystem::path& folder) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "view_frames: cannot open the display\n");
    return 2;
  }
  std::vector<unsigned char> previous, now;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int written = 0;
  bool ready = false;
  while (std::chrono::steady_clock::now() < until && written < 60 && !std::filesystem::exists(folder / "stop")) {
    const long long read_at = wall_clock_ns();
    if (!read_region(display, x, y, width, height, now)) {
      std::fprintf(stderr, "view_frames: cannot read the screen\n");
      return 2;
    }
    if (now != previous) {
      std::ofstream out(folder / (std::to_string(read_at) + ".ppm"), std::ios::binary);
      out << "P6\n" << width << ' ' << height << "\n255\n";
      out.write(reinterpret_cast<const char*>(now.data()), static_cast<std::streamsize>(now.size()));
      previous.swap(now);
      ++written;
    }
    if (!ready) {
      std::ofstream(folder / "ready").put('\n');
      ready = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XCloseDisplay(display);
  return 0;
}

bool load(const std::filesystem::path& file, Frame& frame) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int depth = 0;
  if (!(in >> magic >> frame.width >> frame.height >> depth) || magic != "P6" || depth != 255) return false;
  in.get();
  if (frame.width <= 0 || frame.height <= 0) return false;
  frame.rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(frame.rgb.data()),
                                   static_cast<std::streamsize>(frame.rgb.size())));
}

int compare_switch(const std::filesystem::path& folder, long long at) {
  std::vector<Frame> frames;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ppm") continue;
    Frame frame;
    frame.ns = std::atoll(entry.path().stem().c_str());
    if (!load(entry.path(), frame)) {
      std::fprintf(stderr, "view_frames: cannot read %s\n", entry.path().c_str());
      return 2;
    }
    frames.push_back(std::move(frame));
  }
  std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.ns < b.ns; });
  if (frames.empty()) {
    std::fprintf(stderr, "view_frames: no frames in %s\n", folder.c_str());
    return 2;
  }
  const Frame& last = frames.back();
  // The view's colour shows at the left edge, a page being fitted with a margin.
  const int column = std::min(2, last.width - 1);
  const int bottom = last.height - 1;
  const unsigned long view = last.at(column, bottom);
  int top = bottom;
  while (top > 0 && last.at(column, top - 1) == view) --top;
  const auto view_differs = [&](const Frame& a, const Frame& b, bool count) {
    long differing = 0;
    for (int row = top; row <= bottom; ++row) {
      for (int col = 0; col < last.width; ++col) {
        if (a.at(col, row) != b.at(col, row)) {
          if (!count) return 1L;
          ++differing;
        }
      }
    }
    return differing;
  };
  int changes = 0;
  const Frame* before = nullptr;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].ns < at) {
      before = &frames[i];
    } else if (i > 0 && view_differs(frames[i - 1], frames[i], false) != 0) {
      ++changes;
    }
  }
  const long differing = before != nullptr ? view_differs(*before, last, true) : -1;
  std::printf("changes %d differing %ld view %d %d\n", changes, differing, top, bottom);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: view_frames record <x> <y> <width> <height> <folder>\n"
               "       view_frames switch <folder> <ns>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "record") {
    const int width = std::atoi(argv[4]);
    const int height = std::atoi(argv[5]);
    if (width <= 0 || height <= 0) return usage();
    return record(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(width), static_cast<unsigned>(height),
                  argv[6]);
  }
  if (argc == 4 && std::string(argv[1]) == "switch") return compare_switch(argv[2], std::atoll(argv[3]));
  return usage();
}
