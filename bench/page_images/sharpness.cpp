// How exactly the viewer shows a page: the page as the screen shows it beside
// the page server's own image of the size the page asks for, and beside an
// independent rendering of that size (pdftoppm).
//   bench-page-sharpness <pdf> <page> <zoom steps> <dpr> <x> <y> <width> <height>
// <x> <y> <width> <height> is the viewer's document view on the screen, in
// device pixels; <zoom steps> the presses of the zoom-in button since the
// fit (each 1.15 times), <dpr> the screen's device pixels per CSS pixel. The
// image's size is the one the page works out for that view (the page server's
// fit-size arithmetic, which the page follows step by step); where it lies on
// the screen is searched for a few pixels around the view's centre, as the
// page centres it and scrolls a zoomed page to its middle. Prints
//   <width>x<height> at <dx>,<dy>: screen/server <MAE> screen/pdftoppm <MAE> server/pdftoppm <MAE>
// over the part of the page the screen shows (less a strip at the right and
// bottom edges, where an overlay scroll bar may show): mean absolute
// errors over the three colour channels, 0 to 1, as ImageMagick's compare
// -metric MAE gives them. screen/server is 0 when the browser shows the image
// pixel for pixel.
#include <spng.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/bench_process.hpp"
#include "app/protocol/page_server.hpp"
#include "base/fit_size.hpp"
#include "screen_region.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace {

namespace fs = std::filesystem;

// 8-bit RGB pixels, row by row.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bytes;
  const unsigned char* at(int x, int y) const {
    const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x);
    return &bytes[at * 3];
  }
};

std::optional<Rgb> decode_png(const std::vector<std::uint8_t>& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) return std::nullopt;
  Rgb image;
  spng_ihdr ihdr{};
  std::size_t size = 0;
  bool ok = spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
            spng_get_ihdr(ctx, &ihdr) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
  if (ok) {
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    image.bytes.resize(size);
    ok = spng_decode_image(ctx, image.bytes.data(), size, SPNG_FMT_RGB8, 0) == 0;
  }
  spng_ctx_free(ctx);
  return ok ? std::optional(std::move(image)) : std::nullopt;
}

// A binary PPM (P6, 8 bits) as pdftoppm writes it.
std::optional<Rgb> read_ppm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Rgb image;
  in >> magic >> image.width >> image.height >> maxval;
  if (!in || magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0)
    return std::nullopt;
  in.get();
  image.bytes.resize(static_cast<std::size_t>(image.width) *
                     static_cast<std::size_t>(image.height) * 3);
  in.read(reinterpret_cast<char*>(image.bytes.data()),
          static_cast<std::streamsize>(image.bytes.size()));
  return in ? std::optional(std::move(image)) : std::nullopt;
}

Rgb screen_pixels(const velno::bench::ScreenBox& box, const std::vector<unsigned long>& pixels) {
  Rgb image{box.width, box.height, {}};
  image.bytes.reserve(pixels.size() * 3);
  for (const unsigned long p : pixels) {
    image.bytes.push_back(static_cast<unsigned char>(p >> 16));
    image.bytes.push_back(static_cast<unsigned char>(p >> 8));
    image.bytes.push_back(static_cast<unsigned char>(p));
  }
  return image;
}

// The part of the view the page's image covers when its top-left corner lies
// at (dx, dy) of the view, less the strip at the right and bottom edges.
struct Overlap {
  int x0, y0, x1, y1;  // view coordinates, [x0, x1) × [y0, y1)
  bool empty() const { return x1 - x0 < 32 || y1 - y0 < 32; }
};

// The strip's width in CSS pixels.
constexpr int kEdgeStrip = 20;

Overlap overlap(const Rgb& view, const Rgb& page, int dx, int dy, int dpr) {
  return {std::max(0, dx), std::max(0, dy),
          std::min(view.width - kEdgeStrip * dpr, dx + page.width),
          std::min(view.height - kEdgeStrip * dpr, dy + page.height)};
}

// The mean absolute error over `o` (view coordinates) of `a`, its top-left
// corner at (ax, ay) of the view, against `b`, at (bx, by); over every
// `rows`-th row only, for a quick look.
double mae(const Rgb& a, int ax, int ay, const Rgb& b, int bx, int by, const Overlap& o,
           int rows = 1) {
  std::uint64_t sum = 0;
  std::uint64_t samples = 0;
  for (int y = o.y0; y < o.y1; y += rows) {
    samples += 3 * static_cast<std::uint64_t>(o.x1 - o.x0);
    for (int x = o.x0; x < o.x1; ++x) {
      const unsigned char* p = a.at(x - ax, y - ay);
      const unsigned char* q = b.at(x - bx, y - by);
      for (int c = 0; c < 3; ++c)
        sum += static_cast<std::uint64_t>(std::abs(int{p[c]} - int{q[c]}));
    }
  }
  return static_cast<double>(sum) / static_cast<double>(samples) / 255.0;
}

// How far from the predicted place the image is looked for, in device pixels
// (each zoom step keeps the view's centre with its scroll offsets rounded, so
// a page zoomed in steps drifts from the middle a little), and the rows the
// quick look reads.
constexpr int kSearch = 16;
constexpr int kQuickRows = 8;

int usage() {
  std::fprintf(
      stderr,
      "usage: bench-page-sharpness <pdf> <page> <zoom steps> <dpr> <x> <y> <width> <height>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) return usage();
  const std::string pdf = argv[1];
  const int page = std::atoi(argv[2]);
  const int steps = std::atoi(argv[3]);
  const int dpr = std::atoi(argv[4]);
  velno::bench::ScreenBox box;
  if (page < 1 || steps < 0 || dpr < 1 || !velno::bench::parse_region(argv + 5, box))
    return usage();
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "bench-page-sharpness: cannot open the display\n");
    return 2;
  }
  const std::vector<unsigned long> pixels = velno::bench::read_pixels(display, box);
  XCloseDisplay(display);
  if (pixels.empty()) {
    std::fprintf(stderr, "bench-page-sharpness: cannot read the screen\n");
    return 2;
  }
  const Rgb view = screen_pixels(box, pixels);

  velno::DocumentState state;
  state.path = pdf;
  const std::string p = std::to_string(page);
  const velno::Response info = velno::handle_protocol_request(
      state, velno::request_from_uri("GET", "/pdfium/page.json?page=" + p));
  const auto body = info.body_bytes();
  const auto metrics = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (info.status != 200 || !metrics.is_object()) {
    std::fprintf(stderr, "bench-page-sharpness: the page server cannot read page %d of %s\n", page,
                 pdf.c_str());
    return 1;
  }
  // The zoom as the page reaches it, one press at a time.
  double zoom = 1.0;
  for (int i = 0; i < steps; ++i) zoom = std::min(6.0, zoom * 1.15);
  const velno::FitSize size = velno::compute_fit_size(
      metrics.value("width_pt", 0.0f), metrics.value("height_pt", 0.0f),
      static_cast<float>(box.width / dpr - 36), static_cast<float>(box.height / dpr - 36),
      static_cast<float>(zoom), static_cast<float>(dpr));
  const std::string w = std::to_string(size.px_width);
  const std::string h = std::to_string(size.px_height);

  const velno::Response image = velno::handle_protocol_request(
      state, velno::request_from_uri("GET", "/pdfium/page.png?page=" + p + "&w=" + w + "&h=" + h));
  const auto png = image.body_bytes();
  const std::optional<Rgb> server = decode_png(std::vector<std::uint8_t>(png.begin(), png.end()));
  const fs::path out = fs::temp_directory_path() / ("velno-sharpness-" + std::to_string(getpid()));
  const bool drawn =
      velno::bench::run_process({"pdftoppm", "-f", p, "-l", p, "-singlefile", "-scale-to-x", w,
                                 "-scale-to-y", h, pdf, out.string()})
          .ms >= 0;
  const std::optional<Rgb> reference = drawn ? read_ppm(out.string() + ".ppm") : std::nullopt;
  fs::remove(out.string() + ".ppm");
  if (image.status != 200 || !server || !reference || reference->width != server->width ||
      reference->height != server->height) {
    std::fprintf(stderr,
                 "bench-page-sharpness: no page image of %sx%s from the page server and pdftoppm\n",
                 w.c_str(), h.c_str());
    return 1;
  }

  // Centred in the view, or scrolled to the middle of the page where it is larger.
  const int predicted_x = (view.width - server->width) / 2;
  const int predicted_y = (view.height - server->height) / 2;
  double best = std::numeric_limits<double>::infinity();
  int best_x = 0;
  int best_y = 0;
  for (int dy = predicted_y - kSearch; dy <= predicted_y + kSearch; ++dy) {
    for (int dx = predicted_x - kSearch; dx <= predicted_x + kSearch; ++dx) {
      const Overlap o = overlap(view, *server, dx, dy, dpr);
      if (o.empty()) continue;
      const double e = mae(view, 0, 0, *server, dx, dy, o, kQuickRows);
      if (e < best) best = e, best_x = dx, best_y = dy;
    }
  }
  if (!std::isfinite(best)) {
    std::fprintf(stderr, "bench-page-sharpness: the page does not lie in the view\n");
    return 1;
  }
  const Overlap o = overlap(view, *server, best_x, best_y, dpr);
  std::printf("%sx%s at %d,%d: screen/server %.4f screen/pdftoppm %.4f server/pdftoppm %.4f\n",
              w.c_str(), h.c_str(), best_x, best_y, mae(view, 0, 0, *server, best_x, best_y, o),
              mae(view, 0, 0, *reference, best_x, best_y, o),
              mae(*server, best_x, best_y, *reference, best_x, best_y, o));
  return 0;
}
