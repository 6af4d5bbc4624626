// What answering a page request in the page helper process adds to
// answering it inside the program's own process.
//
//   bench_page_helper [--rounds N] [PDF...]
//
// The PDFs default to the libtasn1 manual (libtasn1-doc) and the MIME database
// document (shared-mime-info); page 1 of each. For every request below,
// each round answers it once in this process (the page server as
// velno-request runs it) and once through the page helper started beside it
// (as the browser's requests are answered), the order turning from round to
// round; the first round is not counted. Printed: the medians of both, the
// median of the per-round differences (the added cost), the PNG's size, and
// what copying the PNG once costs (a memcpy of its size), for comparison.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/bench_process.hpp"
#include "app/protocol/page_server.hpp"
#include "helper_client/page_helpers.hpp"
#include "image/worker_pool.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velno::bench::median;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

velno::Response in_process(velno::DocumentState& state, const std::string& target) {
  return velno::handle_protocol_request(state, velno::request_from_uri("GET", target));
}

velno::Response through_helper(velno::PageServer& server, const std::string& target) {
  std::promise<velno::Response> answer;
  std::future<velno::Response> answered = answer.get_future();
  server.handle(velno::request_from_uri("GET", target),
                [&answer](velno::Response response) { answer.set_value(std::move(response)); });
  return answered.get();
}

// The median time of copying `size` bytes once, in ms.
double copy_ms(std::size_t size, int runs) {
  std::vector<std::uint8_t> from(size, 7), to(size);
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), size);
    const double ms = ms_since(start);
    if (i > 0) times.push_back(ms);
    from[static_cast<std::size_t>(i) % size] = to[static_cast<std::size_t>(i + 1) % size];
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 40;
  std::vector<std::string> pdfs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      pdfs.push_back(arg);
    }
  }
  if (pdfs.empty()) pdfs = velno::bench::default_page_documents();
  if (!velno::bench::documents_present("bench_page_helper", pdfs)) return 2;
  if (!std::getenv("VELNO_PDFIUM_DLL")) setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_FILE, 1);

  auto helpers = std::make_shared<velno::PageHelpers>(velno::PageHelperSetup{velno::helper_program_beside_executable()});
  std::printf("page 1, %d rounds, medians in ms; this machine: %zu processors\n", rounds,
              velno::available_processors());
  std::printf("%-26s %-28s %10s %10s %10s %10s %10s %10s\n", "file", "request", "in process", "helper",
              "added", "added min", "PNG KiB", "PNG copy");
  for (const std::string& pdf : pdfs) {
    auto state = std::make_shared<velno::DocumentState>();
    state->path = pdf;
    velno::PageServer server(state, helpers);
    const velno::Response info = in_process(*state, "/pdfium/page.json?page=1");
    const auto body = info.body_bytes();
    const auto page = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (info.status != 200 || !page.is_object()) {
      std::fprintf(stderr, "bench_page_helper: cannot read page 1 of %s\n", pdf.c_str());
      return 1;
    }
    const auto at_dpi = [&](const char* key, int dpi) {
      return std::to_string(static_cast<long>(std::ceil(page.value(key, 0.0) * dpi / 72.0 - 1e-6)));
    };
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"page.json", "/pdfium/page.json?page=1"},
        {"page.png 150 dpi", "/pdfium/page.png?page=1&w=" + at_dpi("width_pt", 150) + "&h=" + at_dpi("height_pt", 150)},
        {"page.png 300 dpi", "/pdfium/page.png?page=1&w=" + at_dpi("width_pt", 300) + "&h=" + at_dpi("height_pt", 300)},
        {"page.fit.png 1200x900", "/pdfium/page.fit.png?page=1&vw=1200&vh=900&zoom=1&dpr=1"},
        {"page.fit.png 1200x900 dpr 2", "/pdfium/page.fit.png?page=1&vw=1200&vh=900&zoom=1&dpr=2"},
    };
    for (const auto& [label, target] : requests) {
      std::vector<double> local, helper, added;
      std::size_t png = 0;
      for (int round = 0; round <= rounds; ++round) {
        double times[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
          const bool helped = (round + k) % 2 == 1;
          const auto start = Clock::now();
          const velno::Response response = helped ? through_helper(server, target) : in_process(*state, target);
          times[helped ? 1 : 0] = ms_since(start);
          if (response.status != 200) {
            std::fprintf(stderr, "bench_page_helper: %s answered %u\n", target.c_str(), response.status);
            return 1;
          }
          png = response.body_bytes().size();
        }
        if (round == 0) continue;
        local.push_back(times[0]);
        helper.push_back(times[1]);
        added.push_back(times[1] - times[0]);
      }
      const bool image = label.starts_with("page.png") || label.starts_with("page.fit.png");
      const double fastest_added = *std::min_element(helper.begin(), helper.end()) -
                                   *std::min_element(local.begin(), local.end());
      std::printf("%-26s %-28s %10.2f %10.2f %10.2f %10.2f %10.1f %10.3f\n", fs::path(pdf).filename().c_str(),
                  label.c_str(), median(local), median(helper), median(added), fastest_added,
                  image ? static_cast<double>(png) / 1024.0 : 0.0, image ? copy_ms(png, rounds) : 0.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
