// Page images from the page server beside two command-line renderers.
//
//   bench_page_server [--rounds N] [--page N] [PDF...]
//
// The PDFs default to the libtasn1 manual (libtasn1-doc) and the MIME database
// document (shared-mime-info). For each file, at 150 and 300 dpi, three
// whole processes each write one PNG of the page:
//   velno-request /pdfium/page.png at the page's size at that resolution,
//   mutool draw -r DPI and pdftoppm -png -r DPI.
// They run interleaved: every round runs each once, the order rotated from
// round to round, so a busy moment of the machine falls on all three alike.
// This is done with the process free to use every processor (the worker pool
// at full size) and again bound to two processors (as on a two-core machine,
// where the pool has two threads). The medians and the ratios of the page
// server's time to each peer's follow (below 1: the page server is faster),
// then the split of one page-server request answered inside this process.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/bench_process.hpp"
#include "app/protocol/page_server.hpp"
#include "engine/pdfium_instance.hpp"
#include "image/worker_pool.hpp"
#include "render_helper/page_png.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using velno::bench::median;

// The wall time of one run in milliseconds, or -1 when it fails.
double run_once(const std::vector<std::string>& command, const std::optional<cpu_set_t>& cpus) {
  return velno::bench::run_process(command, cpus).ms;
}

struct Peer {
  std::string name;
  std::vector<std::string> command;
  std::vector<double> times;
};

// Runs every peer once per round, starting round r at peer r mod n; the
// first round only warms the file cache and is not counted.
bool run_interleaved(std::vector<Peer>& peers, int rounds, const std::optional<cpu_set_t>& cpus) {
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t k = 0; k < peers.size(); ++k) {
      Peer& peer = peers[(static_cast<std::size_t>(round) + k) % peers.size()];
      const double ms = run_once(peer.command, cpus);
      if (ms < 0) {
        std::fprintf(stderr, "bench_page_server: %s failed\n", peer.name.c_str());
        return false;
      }
      if (round > 0) peer.times.push_back(ms);
    }
  }
  return true;
}

// The page's size in points, read through the page server.
std::optional<std::pair<double, double>> page_size_pt(const std::string& pdf, int page) {
  velno::DocumentState state;
  state.path = pdf;
  const velno::Response response =
      velno::handle_protocol_request(state, velno::request_from_uri("GET", "/pdfium/page.json?page=" + std::to_string(page)));
  if (response.status != 200) return std::nullopt;
  const auto body = response.body_bytes();
  const auto info = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (!info.is_object()) return std::nullopt;
  return std::pair(info.value("width_pt", 0.0), info.value("height_pt", 0.0));
}

// The first two processors this process may run on.
std::optional<cpu_set_t> two_processors() {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof(all), &all) != 0) return std::nullopt;
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  if (taken < 2) return std::nullopt;
  return two;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Where one request's time goes, inside this process: the whole request, then
// its parts (PDFium loaded, the document opened and the page rendered; the
// PNG encoded with the full pool and with two threads). Medians in ms.
struct Split {
  double request = -1, render = -1, encode_full = -1, encode_two = -1;
};

Split split_request(const std::string& pdf, int page, std::uint32_t w, std::uint32_t h, const std::string& target,
                    int runs) {
  Split split;
  velno::DocumentState state;
  state.path = pdf;
  std::vector<double> request, render, full, two;
  velno::WorkerPool pair(1);
  const velno::PngBandOptions on_two{0, &pair, {}};
  for (int i = 0; i <= runs; ++i) {
    auto start = Clock::now();
    if (velno::handle_protocol_request(state, velno::request_from_uri("GET", target)).status != 200) return split;
    const double whole = ms_since(start);

    start = Clock::now();
    auto pdfium = velno::load_pdfium_bindings();
    if (!pdfium) return split;
    auto document = pdfium->open_document_from_file(pdf, std::nullopt);
    if (!document) return split;
    auto loaded = pdfium->load_page(*document, static_cast<std::uint32_t>(page - 1));
    if (!loaded) return split;
    auto pixels = velno::allocate_page_pixels(w, h);
    if (!pixels) return split;
    if (!pdfium->render_page_into(*loaded, static_cast<int>(w), static_cast<int>(h), pixels->span(),
                                  static_cast<int>(pixels->stride))) {
      return split;
    }
    const double rendered = ms_since(start);

    start = Clock::now();
    const bool ok_full = velno::encode_page_png(pixels->span(), w, h, pixels->stride, std::nullopt).has_value();
    const double encoded_full = ms_since(start);
    start = Clock::now();
    const bool ok_two = velno::encode_page_png(pixels->span(), w, h, pixels->stride, std::nullopt, on_two).has_value();
    const double encoded_two = ms_since(start);
    if (!ok_full || !ok_two) return split;
    if (i > 0) {
      request.push_back(whole);
      render.push_back(rendered);
      full.push_back(encoded_full);
      two.push_back(encoded_two);
    }
  }
  return {median(request), median(render), median(full), median(two)};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  int page = 1;
  std::vector<std::string> pdfs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--page" && i + 1 < argc) {
      page = std::max(1, std::atoi(argv[++i]));
    } else {
      pdfs.push_back(arg);
    }
  }
  if (pdfs.empty()) pdfs = velno::bench::default_page_documents();
  if (!velno::bench::documents_present("bench_page_server", pdfs)) return 2;
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);

  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string harness = (here / "velno-request").string();
  const fs::path out = fs::temp_directory_path() / ("velno-bench-" + std::to_string(getpid()));
  fs::create_directories(out);
  const std::string p = std::to_string(page);
  const std::optional<cpu_set_t> two = two_processors();

  std::printf("page %d, median of %d interleaved rounds, whole processes; this machine: %zu processors\n", page,
              rounds, velno::available_processors());
  std::printf("%-22s %4s %-8s %10s %10s %10s %12s %12s\n", "file", "dpi", "pool", "velno ms", "mutool ms",
              "pdftoppm ms", "/ mutool", "/ pdftoppm");
  std::vector<std::pair<std::string, Split>> splits;
  for (const std::string& pdf : pdfs) {
    const auto size = page_size_pt(pdf, page);
    if (!size) {
      std::fprintf(stderr, "bench_page_server: the page server cannot read page %d of %s\n", page, pdf.c_str());
      return 1;
    }
    for (const int dpi : {150, 300}) {
      const auto w = static_cast<long>(std::ceil(size->first * dpi / 72.0 - 1e-6));
      const auto h = static_cast<long>(std::ceil(size->second * dpi / 72.0 - 1e-6));
      const std::string target =
          "/pdfium/page.png?page=" + p + "&w=" + std::to_string(w) + "&h=" + std::to_string(h);
      const std::string r = std::to_string(dpi);
      for (const bool limited : {false, true}) {
        if (limited && !two) continue;
        std::vector<Peer> peers = {
            {"velno", {harness, "--pdf", pdf, "--body-out", (out / "velno.png").string(), target}, {}},
            {"mutool", {"mutool", "draw", "-q", "-r", r, "-o", (out / "mutool.png").string(), pdf, p}, {}},
            {"pdftoppm",
             {"pdftoppm", "-png", "-r", r, "-f", p, "-l", p, "-singlefile", pdf, (out / "pdftoppm").string()},
             {}},
        };
        if (!run_interleaved(peers, rounds, limited ? two : std::nullopt)) return 1;
        const double velno = median(peers[0].times);
        const double mutool = median(peers[1].times);
        const double poppler = median(peers[2].times);
        std::printf("%-22s %4d %-8s %10.1f %10.1f %10.1f %12.2f %12.2f\n", fs::path(pdf).filename().c_str(), dpi,
                    limited ? "2" : "full", velno, mutool, poppler, velno / mutool, velno / poppler);
        std::fflush(stdout);
      }
      splits.emplace_back(fs::path(pdf).filename().string() + " " + r + " dpi",
                          split_request(pdf, page, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                        target, rounds));
    }
  }
  fs::remove_all(out);

  std::printf("\none page.png request inside this process (no process start), median ms:\n");
  std::printf("%-32s %10s %10s %14s %14s\n", "", "request", "render", "encode (full)", "encode (2)");
  for (const auto& [label, split] : splits) {
    std::printf("%-32s %10.1f %10.1f %14.1f %14.1f\n", label.c_str(), split.request, split.render,
                split.encode_full, split.encode_two);
  }
  return 0;
}
