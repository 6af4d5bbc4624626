// Image export beside two command-line renderers.
//
//   bench_export [--rounds N] [--pages N] [PDF]
//
// The PDF defaults to the libtasn1 manual (libtasn1-doc). Its first N pages
// (default 10) are written at 300 dpi by whole processes, each into a fresh
// folder:
//   velno-doc export --format png at each quality level 1..5 and
//   velno-doc export --format jpeg at each level (the functions the export
//   dialog's job calls, the pages drawn by the page helper), the same ten
//   with --in-process (PDFium in velno-doc itself: what the helper costs;
//   each runs right beside its twin through the helper, and the cost is the
//   median of the rounds' ratios),
//   pdftoppm -r 300 -png and -jpeg, and mutool draw -r 300 (PNG).
// They run interleaved: every round runs each once, the order rotated from
// round to round, after one round that only warms the file cache. The
// medians give pages per second and the ratios to each peer (above 1: the
// export is faster). Then the peak memory of each at 600 dpi (one run each),
// and where the pages' time goes inside this process (rendering, and each
// kind of encoding).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../common/bench_process.hpp"
#include "engine/pdfium_instance.hpp"
#include "export/export_images.hpp"
#include "export/jpeg_encoder.hpp"
#include "image/png_encoder.hpp"
#include "image/worker_pool.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velno::bench::median;

struct Runner {
  std::string name;
  // The command writing into the folder given.
  std::vector<std::string> (*command)(const Runner&, const fs::path& folder);
  std::string format;  // png, jpeg
  int quality = 0;     // velno only
  bool in_process = false;  // velno only: --in-process, PDFium in velno-doc itself
  std::vector<double> times;
  double bytes = 0;  // written by the last run
  // velno through the helper: each round's time over its in-process twin's, less 1.
  std::vector<double> helper_costs = {};
};

struct Setup {
  std::string pdf;
  std::string velno_doc;
  int pages = 10;
  int dpi = 300;
};
Setup setup;

std::vector<std::string> velno_command(const Runner& r, const fs::path& folder) {
  std::vector<std::string> command{setup.velno_doc,
          "export",
          setup.pdf,
          folder.string(),
          "images",
          "--format",
          r.format,
          "--quality",
          std::to_string(r.quality),
          "--to",
          std::to_string(setup.pages),
          "--dpi",
          std::to_string(setup.dpi)};
  if (r.in_process) command.push_back("--in-process");
  return command;
}
std::vector<std::string> pdftoppm_command(const Runner& r, const fs::path& folder) {
  return {"pdftoppm", "-" + r.format,
          "-r",       std::to_string(setup.dpi),
          "-f",       "1",
          "-l",       std::to_string(setup.pages),
          setup.pdf,  (folder / "page").string()};
}
std::vector<std::string> mutool_command(const Runner&, const fs::path& folder) {
  return {"mutool",
          "draw",
          "-q",
          "-r",
          std::to_string(setup.dpi),
          "-o",
          (folder / "page%d.png").string(),
          setup.pdf,
          "1-" + std::to_string(setup.pages)};
}

double folder_bytes(const fs::path& folder) {
  double total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += static_cast<double>(entry.file_size());
  }
  return total;
}

// One run into a fresh folder below `out`, removed afterwards.
velno::bench::ProcessRun run(Runner& runner, const fs::path& out) {
  const fs::path folder = out / "run";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const velno::bench::ProcessRun result = velno::bench::run_process(runner.command(runner, folder));
  if (result.ms >= 0) runner.bytes = folder_bytes(folder);
  fs::remove_all(folder);
  return result;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The pages rendered at the export's size, then encoded as each kind of
// file, inside this process: the median over `rounds` of the time all pages
// take, in milliseconds.
void split_pages(int rounds) {
  auto pdfium = velno::load_pdfium_bindings();
  if (!pdfium) return;
  std::ifstream file(setup.pdf, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  auto document = pdfium->open_document_from_bytes(bytes, std::nullopt);
  if (!document) return;
  enum { render, png_fast, png_default, png_best, png_grey, jpeg, jpeg_grey, parts };
  std::vector<double> times[parts];
  // The PNG sizes of the last round at deflate 1, 6 and 9, and the pages on
  // which a higher level gave a larger file.
  double png_bytes[3] = {};
  std::string larger;
  for (int round = 0; round <= rounds; ++round) {
    double total[parts] = {};
    for (int p = 0; p < setup.pages; ++p) {
      auto page = pdfium->load_page(*document, static_cast<std::uint32_t>(p));
      if (!page) return;
      const velno::ExportPixelSize size =
          velno::export_pixel_size(pdfium->page_size_pt(*page), 300);
      const std::size_t stride = std::size_t{size.width} * 4;
      std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[stride * size.height]);
      const std::span<std::uint8_t> span(pixels.get(), stride * size.height);
      auto start = Clock::now();
      auto bitmap =
          pdfium->render_page_into(*page, static_cast<int>(size.width),
                                   static_cast<int>(size.height), span, static_cast<int>(stride));
      if (!bitmap) return;
      total[render] += ms_since(start);
      std::size_t sizes[3] = {};
      const auto time_png = [&](velno::PngInput input, int level) {
        const auto t = Clock::now();
        const auto png =
            velno::encode_png({span, size.width, size.height, stride, input, nullptr}, level);
        const double ms = ms_since(t);
        if (png && input == velno::PngInput::bgra_on_white)
          sizes[level == 1 ? 0 : level == 6 ? 1 : 2] = png->size();
        return ms;
      };
      const auto time_jpeg = [&](velno::JpegInput input) {
        const auto t = Clock::now();
        velno::encode_jpeg({span, size.width, size.height, stride, input}, 75);
        return ms_since(t);
      };
      total[png_fast] += time_png(velno::PngInput::bgra_on_white, 1);
      total[png_default] += time_png(velno::PngInput::bgra_on_white, 6);
      total[png_best] += time_png(velno::PngInput::bgra_on_white, 9);
      total[png_grey] += time_png(velno::PngInput::bgra_on_white_grey, 6);
      total[jpeg] += time_jpeg(velno::JpegInput::bgra_on_white);
      total[jpeg_grey] += time_jpeg(velno::JpegInput::bgra_on_white_grey);
      if (round == rounds) {
        for (int i = 0; i < 3; ++i) png_bytes[i] += static_cast<double>(sizes[i]);
        if (sizes[1] > sizes[0] || sizes[2] > sizes[1]) larger += " " + std::to_string(p + 1);
      }
    }
    if (round == 0) continue;
    for (int part = 0; part < parts; ++part) times[part].push_back(total[part]);
  }
  std::printf(
      "\nthe same pages at 300 dpi inside this process, ms for all of them (median of %d):\n",
      rounds);
  std::printf(
      "  render %.0f | PNG deflate 1 %.0f, 6 %.0f, 9 %.0f, grey at 6 %.0f | JPEG 75 %.0f, grey "
      "%.0f\n",
      median(times[render]), median(times[png_fast]), median(times[png_default]),
      median(times[png_best]), median(times[png_grey]), median(times[jpeg]),
      median(times[jpeg_grey]));
  std::printf(
      "  colour PNG MB at deflate 1 %.2f, 6 %.2f, 9 %.2f; pages where a higher level is "
      "larger:%s\n",
      png_bytes[0] / 1e6, png_bytes[1] / 1e6, png_bytes[2] / 1e6,
      larger.empty() ? " none" : larger.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--pages" && i + 1 < argc) {
      setup.pages = std::max(1, std::atoi(argv[++i]));
    } else {
      setup.pdf = arg;
    }
  }
  if (setup.pdf.empty()) setup.pdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  if (!fs::is_regular_file(setup.pdf)) {
    std::fprintf(stderr, "bench_export: no PDF at %s (install libtasn1-doc, or name a file)\n",
                 setup.pdf.c_str());
    return 2;
  }
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  setup.velno_doc = (fs::read_symlink("/proc/self/exe").parent_path() / "velno-doc").string();
  const fs::path out =
      fs::temp_directory_path() / ("velno-bench-export-" + std::to_string(getpid()));

  // Each velno export through the page helper (as the program exports), then
  // the same with PDFium in velno-doc itself.
  std::vector<Runner> runners;
  for (const bool in_process : {false, true}) {
    for (const char* format : {"png", "jpeg"}) {
      for (int q = 1; q <= 5; ++q) {
        runners.push_back({std::string(in_process ? "in-process " : "velno ") + format + " quality " +
                               std::to_string(q),
                           velno_command, format, q, in_process, {}, 0});
      }
    }
  }
  const std::size_t in_process_offset = 10;
  runners.push_back({"pdftoppm -png", pdftoppm_command, "png", 0, false, {}, 0});
  runners.push_back({"pdftoppm -jpeg", pdftoppm_command, "jpeg", 0, false, {}, 0});
  runners.push_back({"mutool draw (png)", mutool_command, "png", 0, false, {}, 0});
  const std::size_t pdftoppm_png = 20, pdftoppm_jpeg = 21, mutool = 22;

  std::printf(
      "%s, pages 1-%d at %d dpi; median of %d interleaved rounds of whole processes;\n"
      "%zu processors, load average %s at the start\n",
      fs::path(setup.pdf).filename().c_str(), setup.pages, setup.dpi, rounds,
      velno::available_processors(), load_average().c_str());
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t k = 0; k < runners.size(); ++k) {
      const std::size_t index = (static_cast<std::size_t>(round) + k) % runners.size();
      if (runners[index].in_process) continue;  // run beside its twin through the helper
      // A velno export through the helper and its twin in velno-doc itself
      // run one right after the other (the first of them turning from round
      // to round), so that both meet the machine as it is at that moment.
      std::vector<Runner*> turn{&runners[index]};
      if (runners[index].quality != 0) {
        turn.push_back(&runners[index + in_process_offset]);
        if (round % 2 == 1) std::swap(turn[0], turn[1]);
      }
      for (Runner* runner : turn) {
        const velno::bench::ProcessRun result = run(*runner, out);
        if (result.ms < 0) {
          std::fprintf(stderr, "bench_export: %s failed\n", runner->name.c_str());
          fs::remove_all(out);
          return 1;
        }
        if (round > 0) runner->times.push_back(result.ms);
      }
      if (round > 0 && turn.size() == 2) {
        const Runner& helped = runners[index];
        const Runner& alone = runners[index + in_process_offset];
        runners[index].helper_costs.push_back(helped.times.back() / alone.times.back() - 1);
      }
    }
  }
  const auto pages_per_second = [](const Runner& r) {
    return setup.pages * 1000.0 / median(r.times);
  };
  std::printf("\n%-26s %10s %10s %12s %14s %14s %14s\n", "", "ms", "pages/s", "MB written", "/ pdftoppm",
              "/ mutool", "helper cost");
  std::vector<double> helper_costs;
  for (std::size_t i = 0; i < runners.size(); ++i) {
    const Runner& r = runners[i];
    std::printf("%-26s %10.0f %10.2f %12.1f", r.name.c_str(), median(r.times), pages_per_second(r),
                r.bytes / 1e6);
    if (r.quality != 0) {
      const Runner& poppler = runners[r.format == "png" ? pdftoppm_png : pdftoppm_jpeg];
      std::printf(" %14.2f", pages_per_second(r) / pages_per_second(poppler));
      if (r.format == "png") {
        std::printf(" %14.2f", pages_per_second(r) / pages_per_second(runners[mutool]));
      } else {
        std::printf(" %14s", "");
      }
      if (!r.in_process) {
        // The time the page helper adds to the same export in velno-doc
        // itself: the median of the rounds' ratios.
        const double cost = median(r.helper_costs);
        helper_costs.push_back(cost);
        std::printf(" %+13.1f%%", cost * 100);
      }
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\nthe page helper's cost over the in-process export: median %+.1f%% of the ten\n",
              median(helper_costs) * 100);
  std::printf("load average %s at the end of the rounds\n", load_average().c_str());

  setup.dpi = 600;
  std::printf("\npeak memory at 600 dpi, the same pages, one run each (MB of resident memory):\n");
  for (const std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}, std::size_t{7},
                              pdftoppm_png, pdftoppm_jpeg, mutool}) {
    const velno::bench::ProcessRun result = run(runners[i], out);
    std::printf("  %-22s %8.1f MB (%.0f ms)\n", runners[i].name.c_str(),
                static_cast<double>(result.peak_rss_kib) / 1024.0, result.ms);
    std::fflush(stdout);
  }
  fs::remove_all(out);
  split_pages(rounds);
  return 0;
}
