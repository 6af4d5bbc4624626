// Print jobs on a private CUPS server, as `velno-doc print` runs them.
//
//   bench_print [--runs N] [PDF]
//
// Needs root: it starts the tests' private CUPS server (cups_fixture.sh) in a
// folder of its own and stops it at the end. The PDF defaults to the libtasn1
// manual (libtasn1-doc). Its first 1, 10 and 40 pages (at most all of them)
// are printed fitted on the colour queue (A4 at 600 dpi, so pages are
// rendered at 300 dpi), each count N times (default 3), waiting for the
// server to finish each job and checking the pages it received. Prints, for
// each count, the median time of `velno-doc print` (until the server has
// taken the whole document), the time per page, the median peak memory of
// the process and the size of the PDF the queue received. One page image is
// alive at a time, so the memory should not grow with the pages.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../common/bench_process.hpp"

namespace {

namespace fs = std::filesystem;
using velno::bench::median;

constexpr const char* kQueue = "velno-color";

// Standard output of a shell command; the arguments are quoted by the caller.
std::string shell_output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The page count pdfinfo reads, or -1.
int pdf_pages(const fs::path& pdf) {
  const std::string info = shell_output("pdfinfo " + quoted(pdf) + " 2>/dev/null");
  const std::size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

// The server with the tests' queues, in a folder of its own.
class CupsServer {
 public:
  explicit CupsServer(fs::path dir) : dir_(std::move(dir)) {}
  ~CupsServer() {
    if (started_) std::system(("bash " + quoted(kFixture) + " stop " + quoted(dir_)).c_str());
  }
  bool start() {
    started_ = std::system(("bash " + quoted(kFixture) + " start " + quoted(dir_) + " " +
                            quoted(kQueues) + " >/dev/null")
                               .c_str()) == 0;
    if (!started_) return false;
    setenv("CUPS_SERVER", (dir_ / "run/cups.sock").c_str(), 1);
    setenv("CUPS_SERVERROOT", (dir_ / "client").c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    return true;
  }
  fs::path output() const { return dir_ / "out" / (std::string(kQueue) + ".pdf"); }
  // Waits until the queue has no job left to do.
  bool wait_idle() const {
    for (int i = 0; i < 1200; ++i) {
      if (shell_output(std::string("lpstat -o ") + kQueue + " 2>/dev/null").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static constexpr const char* kFixture = VELNO_SOURCE_DIR "/tests/print/cups/cups_fixture.sh";
  static constexpr const char* kQueues = VELNO_SOURCE_DIR "/tests/print/cups/queues.txt";
  fs::path dir_;
  bool started_ = false;
};

// A private folder, removed with everything in it at the end.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

int run(const std::string& pdf, int runs) {
  char name[] = "/tmp/velno-print-bench.XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const WorkFolder work{name};
  // The server's filters run as lp and read the spool inside.
  fs::permissions(work.path, fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
  CupsServer cups(work.path / "cups");
  if (!cups.start()) {
    std::fprintf(stderr, "bench_print: the CUPS server did not start\n");
    return 1;
  }
  setenv("XDG_CONFIG_HOME", (work.path / "config").c_str(), 1);
  setenv("PDFIUM_AUTO_CACHE_DIR", (work.path / "pdfium").c_str(), 1);
  const std::string velno_doc =
      (fs::read_symlink("/proc/self/exe").parent_path() / "velno-doc").string();
  const int total = pdf_pages(pdf);
  std::printf("%-6s %10s %10s %10s %11s\n", "pages", "seconds", "s/page", "peak MB",
              "output MB");
  for (int pages : {1, 10, 40}) {
    pages = std::min(pages, total);
    std::vector<double> times, peaks;
    for (int r = 0; r < runs; ++r) {
      fs::resize_file(cups.output(), 0);
      const velno::bench::ProcessRun run = velno::bench::run_process(
          {velno_doc, "print", pdf, "--printer", kQueue, "--pages", "1-" + std::to_string(pages)});
      if (run.ms < 0 || !cups.wait_idle()) {
        std::fprintf(stderr, "bench_print: the job of %d pages failed\n", pages);
        return 1;
      }
      times.push_back(run.ms / 1000);
      peaks.push_back(static_cast<double>(run.peak_rss_kib) / 1024);
    }
    if (const int printed = pdf_pages(cups.output()); printed != pages) {
      std::fprintf(stderr, "bench_print: the queue received %d pages, not %d\n", printed, pages);
      return 1;
    }
    const double seconds = median(times);
    std::printf("%-6d %10.2f %10.3f %10.1f %11.1f\n", pages, seconds, seconds / pages,
                median(peaks), static_cast<double>(fs::file_size(cups.output())) / 1048576);
    if (pages == total) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pdf = velno::bench::default_page_documents().front();
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      pdf = arg;
    }
  }
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_print: the private CUPS server needs root\n");
    return 2;
  }
  if (pdf.find('\'') != std::string::npos) {
    std::fprintf(stderr, "bench_print: a PDF path with a quote in it is not taken\n");
    return 2;
  }
  if (!velno::bench::documents_present("bench_print", {pdf})) return 2;
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);
  return run(fs::absolute(pdf).string(), runs);
}
