// Page images from the page server beside two command-line renderers.
//
//   bench_page_server [PDF] [--page N] [--runs N]
//
// PDF defaults to the libtasn1 manual of the libtasn1-doc package (36 US
// Letter pages, so 150 dpi is 1275 × 1650 pixels). Every measurement is the
// median wall time of whole process runs, each writing one PNG file:
//   velno-request /pdfium/page.png at 1275 × 1650,
//   velno-request /pdfium/page.fit.png for a 1280 × 800 view at dpr 1 and 2,
//   pdftoppm -png -r 150 and mutool draw -r 150 on the same page.
// It also prints the median of the same requests answered in this process,
// which leaves out process start-up.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/protocol/page_server.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the command with its output discarded; the wall time in milliseconds, or -1.
double run_once(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Row {
  std::string name;
  double process_ms = -1;
  double in_process_ms = -1;
};

double median_of_runs(const std::vector<std::string>& command, int runs) {
  if (run_once(command) < 0) return -1;  // warm the file cache; a failing command is not timed
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(run_once(command));
  return median(times);
}

double median_in_process(velno::DocumentState& state, const std::string& target, int runs) {
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    const auto start = Clock::now();
    const velno::Response response = velno::handle_protocol_request(state, velno::request_from_uri("GET", target));
    const auto end = Clock::now();
    if (response.status != 200) return -1;
    if (i > 0) times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  int page = 1;
  int runs = 15;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--page" && i + 1 < argc) {
      page = std::atoi(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      pdf = arg;
    }
  }
  if (!std::filesystem::is_regular_file(pdf)) {
    std::fprintf(stderr, "bench_page_server: no PDF at %s (install libtasn1-doc or name a file)\n", pdf.c_str());
    return 2;
  }
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);

  const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string harness = (here / "velno-request").string();
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("velno-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(out);
  const std::string p = std::to_string(page);
  const std::string png_target = "/pdfium/page.png?page=" + p + "&w=1275&h=1650";
  const std::string fit1_target = "/pdfium/page.fit.png?page=" + p + "&vw=1280&vh=800&zoom=1&dpr=1";
  const std::string fit2_target = "/pdfium/page.fit.png?page=" + p + "&vw=1280&vh=800&zoom=1&dpr=2";
  const auto velno_command = [&](const std::string& target) {
    return std::vector<std::string>{harness, "--pdf", pdf, "--body-out", (out / "velno.png").string(), target};
  };

  velno::DocumentState state;
  state.path = pdf;
  std::vector<Row> rows = {
      {"velno page.png 1275x1650", median_of_runs(velno_command(png_target), runs),
       median_in_process(state, png_target, runs)},
      {"velno page.fit.png 1280x800 dpr1", median_of_runs(velno_command(fit1_target), runs),
       median_in_process(state, fit1_target, runs)},
      {"velno page.fit.png 1280x800 dpr2", median_of_runs(velno_command(fit2_target), runs),
       median_in_process(state, fit2_target, runs)},
      {"pdftoppm -png -r 150",
       median_of_runs({"pdftoppm", "-png", "-r", "150", "-f", p, "-l", p, "-singlefile", pdf,
                       (out / "pdftoppm").string()},
                      runs)},
      {"mutool draw -r 150",
       median_of_runs({"mutool", "draw", "-q", "-r", "150", "-o", (out / "mutool.png").string(), pdf, p}, runs)},
  };
  std::filesystem::remove_all(out);

  std::printf("%s, page %d, median of %d runs\n", pdf.c_str(), page, runs);
  std::printf("%-36s %12s %14s\n", "", "process ms", "in-process ms");
  for (const Row& row : rows) {
    std::printf("%-36s %12.1f", row.name.c_str(), row.process_ms);
    if (row.in_process_ms >= 0) std::printf(" %14.1f", row.in_process_ms);
    std::printf("\n");
  }
  const double poppler = rows[3].process_ms;
  const double mupdf = rows[4].process_ms;
  std::printf("\nratios of process times (below 1: the page server is faster)\n");
  for (std::size_t i = 0; i < 3; ++i) {
    std::printf("%-36s  / pdftoppm %.2f   / mutool %.2f\n", rows[i].name.c_str(), rows[i].process_ms / poppler,
                rows[i].process_ms / mupdf);
  }
  return 0;
}
