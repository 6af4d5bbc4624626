// bench_merge_upload [MB] [runs]: one file sent to the merge window the way its
// page sends a dropped file, in the program's own code under a display: the
// merge window opened by its command, the embedded page in WebKitGTK reading
// the bytes into 262,144-byte base64 slices (sendMergeUpload), every message
// through the browser's message handler and the dispatcher to the merge
// handlers, which join the slices and put the file in the list. Times run
// from the "merge-add-begin" event to the file in the list; the page's own
// preparation of the bytes is outside them. Prints each run and the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/event_loop.hpp"
#include "app/handlers/merge_handler.hpp"
#include "app/protocol/page_server.hpp"
#include "app/webview_host.hpp"
#include "platform/gtk_toolkit.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace {

using namespace velno;
using Clock = std::chrono::steady_clock;

// Makes `bytes` bytes that start with a PDF header (random after it, so
// nothing is cheaper than a real file) and sends them as a dropped file.
std::string upload_script(std::size_t bytes) {
  return "(function(){\n"
         "  function go(){\n"
         "    if (typeof sendMergeUpload !== 'function') { setTimeout(go, 25); return; }\n"
         "    const bytes = new Uint8Array(" +
         std::to_string(bytes) +
         ");\n"
         "    for (let i = 0; i < bytes.length; i += 65536) "
         "crypto.getRandomValues(bytes.subarray(i, i + 65536));\n"
         "    bytes.set([37, 80, 68, 70, 45, 49, 46, 55]);\n"
         "    const start = performance.now();\n"
         "    sendMergeUpload('bench.pdf', bytes);\n"
         "    const sent = performance.now() - start;\n"
         // The page's own time, in a message the handlers refuse (not a PDF name).
         "    velnoIpcSend('merge-add-bytes', { name: 'page-ms-' + sent.toFixed(0), bytesB64: "
         "'AAAA' });\n"
         "  }\n"
         "  setTimeout(go, 0);\n"
         "})();";
}

long peak_rss_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const auto bytes = static_cast<std::size_t>(megabytes * 1e6);
  auto made = platform::make_gtk_toolkit();
  if (!made) {
    std::fprintf(stderr, "bench_merge_upload: %s\n", made.error().c_str());
    return 1;
  }
  platform::Toolkit& toolkit = **made;
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("velno-upload-bench-" + std::to_string(::getpid()));

  auto queue = EventQueue::create([&toolkit] { toolkit.wake(); });
  EventLoopState state(toolkit);
  state.proxies = {queue->proxy(), queue->proxy(), queue->proxy()};
  state.menus = toolkit.build_menus([](std::string_view) {});
  auto window =
      toolkit.create_window(platform::WindowSpec{"bench", std::pair(400.0, 300.0), std::nullopt});
  if (!window) return 1;
  state.main_window = std::move(*window);
  // The pages alone are served, inside this process.
  state.web_context = toolkit.create_web_context(
      data, [document = state.document](Request request, auto answer) {
        answer(handle_protocol_request(*document, std::move(request)));
      });
  auto view = create_webview(toolkit, *state.main_window, *state.web_context, queue->proxy(), {});
  if (!view) return 1;
  state.main_webview = std::move(*view);
  HandlerContext ctx = make_handler_context(state);
  open_merge_window(ctx, *state.web_context);
  if (!state.merge_webview) return 1;

  std::printf("upload of %.1f MB (%zu bytes) in %zu slices, %d runs\n", megabytes, bytes,
              (bytes + 262143) / 262144, runs);
  std::vector<double> seconds;
  Clock::time_point begun;
  int page_posts_seen = 0;
  bool wrong_sizes = false;
  state.merge_webview->evaluate_script(upload_script(bytes));
  const int code = toolkit.run(
      [&] {
        auto event = queue->pop();
        if (!event) return;
        if (std::holds_alternative<ev::MergeAddBegin>(*event)) begun = Clock::now();
        if (auto* page = std::get_if<ev::MergeAddBytes>(&*event)) {
          std::printf("  (the page encoded and posted its slices in %s ms)\n",
                      page->name.substr(8).c_str());
          page_posts_seen += 1;
          if (page_posts_seen == runs) toolkit.quit(wrong_sizes ? 1 : 0);
          return;
        }
        handle_user_event(state, std::move(*event));
        if (state.merge_files.empty()) return;
        const double s = std::chrono::duration<double>(Clock::now() - begun).count();
        const bool whole = state.merge_files.front().data->size() == bytes;
        seconds.push_back(s);
        std::printf("run %zu: %.3f s, %.1f MB/s%s\n", seconds.size(), s, megabytes / s,
                    whole ? "" : " (WRONG SIZE)");
        std::fflush(stdout);
        state.merge_files.clear();
        wrong_sizes = wrong_sizes || !whole;
        if (static_cast<int>(seconds.size()) < runs)
          state.merge_webview->evaluate_script(upload_script(bytes));
      },
      [&](platform::Window& source, platform::WindowEvent&& event) {
        handle_window_event(state, source, std::move(event));
      });
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
  std::printf("median: %.3f s, %.1f MB/s; peak resident memory of the native side %ld MiB\n",
              median, median > 0 ? megabytes / median : 0.0, peak_rss_kib() / 1024);
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  std::fflush(nullptr);
  std::_Exit(code);  // as the program ends: without tearing down the browser
}
