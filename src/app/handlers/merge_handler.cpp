#include "app/handlers/merge_handler.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "app/background_job.hpp"
#include "app/handlers/merge_job.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "app/webview_host.hpp"
#include "base/blank_text.hpp"
#include "base/text_encoding.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "platform/known_folders.hpp"
#include "platform/regular_file.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxUploadReservation = 134217728;  // 128 MiB

// Additions to the list are taken only while the window and its page exist
// and no merge runs.
bool takes_additions(const HandlerContext& ctx) {
  return !ctx.merge_running && ctx.merge_window && ctx.merge_webview;
}

void run_in_merge_page(HandlerContext& ctx, const std::string& script) {
  if (ctx.merge_webview) ctx.merge_webview->evaluate_script(script);
}

bool has_pdf_header(const std::vector<std::uint8_t>& data) {
  return data.size() >= 4 && std::memcmp(data.data(), "%PDF", 4) == 0;
}

// Puts a file at the end of the list and shows it in the page. A file whose
// bytes cannot be held is dropped.
void add_to_list(HandlerContext& ctx, std::string name, std::vector<std::uint8_t> data,
                 const std::string& path) {
  try {
    ctx.merge_files.push_back(
        {name, std::make_shared<const std::vector<std::uint8_t>>(std::move(data))});
  } catch (const std::bad_alloc&) {
    return;
  }
  run_in_merge_page(ctx, merge_add_file_script(name, path));
}

void set_base_dir(HandlerContext& ctx, fs::path dir) {
  ctx.merge_base_dir = std::move(dir);
  run_in_merge_page(ctx, merge_set_base_dir_script(ctx.merge_base_dir->string()));
}

// A merge refused before any job started: the alert, then the page leaves its busy state.
void refuse_merge(HandlerContext& ctx, const std::string& alert) {
  run_in_merge_page(ctx, alert);
  run_in_merge_page(ctx, merge_start_failed_script());
}

std::string merge_page_address(bool debug) {
  return debug ? "velno://localhost/index.html?mergeWindow=1&debugFonts=1"
               : "velno://localhost/index.html?mergeWindow=1";
}

// The file name of a dropped file, for the list and for messages.
std::string dropped_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty()) return "(unknown).pdf";
  return utf16_to_utf8(utf8_to_utf16(name.native()));
}

}  // namespace

std::optional<fs::path> default_desktop_dir() {
  std::optional<fs::path> desktop = platform::desktop_dir();
  std::error_code ec;
  if (desktop && fs::is_directory(*desktop, ec)) return desktop;
  return std::nullopt;
}

void open_merge_window(HandlerContext& ctx, platform::WebContext& web_context) {
  if (ctx.merge_window) {
    ctx.merge_window->present();
    return;
  }
  platform::WindowSpec window_spec;
  window_spec.title = "velnoPDF — " + tr("window.merge_files");
  window_spec.inner_size = std::pair{720.0, 560.0};
  auto window = ctx.toolkit.create_window(window_spec);
  if (!window) {
    ctx.main_webview.evaluate_script(alert_script("ui.merge_window_create_failed"));
    return;
  }
  const std::optional<fs::path> desktop = default_desktop_dir();
  WebviewOptions options;
  options.page_address = merge_page_address(debug_fonts_enabled());
  options.extra_script =
      merge_window_init_script(desktop ? std::optional(desktop->string()) : std::nullopt);
  // Files dropped on the page are the window's: read here, as the page cannot.
  options.drop_handler = false;
  options.drops_to_window = true;
  auto view = create_webview(ctx.toolkit, **window, web_context, ctx.proxies[0], options);
  if (!view) {
    ctx.main_webview.evaluate_script(alert_text_script(webview_init_error_message(tr("ctx.merge_window"), view.error())));
    return;  // the window goes with `window`
  }
  (*view)->evaluate_script(locale_script());
  ctx.merge_window = std::move(*window);
  ctx.merge_webview = std::move(*view);
  ctx.merge_files.clear();
  ctx.merge_uploads.clear();
  ctx.merge_drops.clear();
  ctx.merge_base_dir = desktop;
  ctx.merge_running = false;
}

void handle_merge_add_begin(HandlerContext& ctx, ev::MergeAddBegin event) {
  if (!takes_additions(ctx)) return;
  std::string id(trim_white_space(event.id));
  std::string name(trim_white_space(event.name));
  if (id.empty() || name.empty() || !ends_with_pdf(name)) return;
  // The announced size is only a hint; the buffer grows as chunks arrive.
  PendingMergeUpload upload{std::move(name), {}};
  try {
    upload.buffer.reserve(
        static_cast<std::size_t>(std::min(event.total_bytes, kMaxUploadReservation)));
  } catch (const std::bad_alloc&) {
    ctx.merge_uploads.erase(id);
    return;
  }
  ctx.merge_uploads.insert_or_assign(std::move(id), std::move(upload));
}

void handle_merge_add_chunk(HandlerContext& ctx, ev::MergeAddChunk event) {
  if (!takes_additions(ctx)) return;
  const auto found = ctx.merge_uploads.find(trim_white_space(event.id));
  if (found == ctx.merge_uploads.end()) return;
  try {
    std::vector<std::uint8_t>& buffer = found->second.buffer;
    buffer.insert(buffer.end(), event.data.begin(), event.data.end());
  } catch (const std::bad_alloc&) {
    ctx.merge_uploads.erase(found);
    return;
  }
  if (!event.is_last) return;
  PendingMergeUpload upload = std::move(found->second);
  ctx.merge_uploads.erase(found);
  if (!has_pdf_header(upload.buffer)) return;
  add_to_list(ctx, std::move(upload.name), std::move(upload.buffer), "");
}

void handle_merge_add_bytes(HandlerContext& ctx, ev::MergeAddBytes event) {
  if (!takes_additions(ctx)) return;
  std::string name(trim_white_space(event.name));
  if (name.empty() || !ends_with_pdf(name) || !has_pdf_header(event.bytes)) return;
  add_to_list(ctx, std::move(name), std::move(event.bytes), "");
}

void handle_merge_window_drop(HandlerContext& ctx, fs::path path) {
  if (ctx.merge_running || !is_pdf_extension(path)) return;
  // Read on a job's thread: a file of hundreds of megabytes held the window
  // for seconds.
  const std::uint64_t drop = ++ctx.merge_drops_made;
  std::string name = dropped_file_name(path);
  ctx.merge_drops.push_back(PendingMergeDrop{drop, false, name, path, nullptr, {}});
  start_background_job(
      ctx.proxies[0],
      [path]() -> JobOutcome<std::shared_ptr<const std::vector<std::uint8_t>>> {
        auto bytes = platform::read_regular_file(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
      },
      [drop, name = std::move(name), path](JobOutcome<std::shared_ptr<const std::vector<std::uint8_t>>> read)
          -> UserEvent {
        if (!read) return ev::MergeDropRead{drop, name, path, nullptr, std::move(read.error())};
        return ev::MergeDropRead{drop, name, path, std::move(*read), {}};
      },
      ctx.job_threads);
}

// The drops read, from the first dropped, as far as every one before them is
// read; while a merge runs they wait for its end.
static void add_merge_drops_read(HandlerContext& ctx) {
  while (!ctx.merge_drops.empty() && ctx.merge_drops.front().read && takes_additions(ctx)) {
    PendingMergeDrop dropped = std::move(ctx.merge_drops.front());
    ctx.merge_drops.pop_front();
    if (!dropped.bytes) {
      run_in_merge_page(ctx, alert_text_script(Message("ui.merge_file_read_failed")
                                                   .with_file_name("name", dropped.name)
                                                   .with_message("detail", std::move(dropped.failure))));
      continue;
    }
    if (!ctx.merge_base_dir && dropped.path.has_parent_path()) set_base_dir(ctx, dropped.path.parent_path());
    ctx.merge_files.push_back({dropped.name, std::move(dropped.bytes)});
    run_in_merge_page(ctx, merge_add_file_script(dropped.name, dropped.path.string()));
  }
}

void handle_merge_drop_read(HandlerContext& ctx, ev::MergeDropRead event) {
  // A drop on a merge window closed since finds nothing waiting for it.
  const auto waiting = std::find_if(ctx.merge_drops.begin(), ctx.merge_drops.end(),
                                    [&](const PendingMergeDrop& drop) { return drop.drop == event.drop; });
  if (waiting == ctx.merge_drops.end()) return;
  waiting->read = true;
  waiting->bytes = std::move(event.bytes);
  waiting->failure = std::move(event.failure);
  add_merge_drops_read(ctx);
}

void handle_merge_pick_dir(HandlerContext& ctx) {
  fs::path start = ".";
  std::error_code ec;
  if (ctx.merge_base_dir) {
    start = *ctx.merge_base_dir;
  } else if (fs::path current = fs::current_path(ec); !ec) {
    start = std::move(current);
  }
  platform::Window& owner = ctx.merge_window ? *ctx.merge_window : ctx.main_window;
  std::optional<fs::path> chosen = owner.choose_folder(tr("chooser.folder"), start);
  if (chosen) set_base_dir(ctx, std::move(*chosen));
}

void handle_merge_save(HandlerContext& ctx, ev::MergeSave event) {
  if (ctx.merge_running) return;
  if (ctx.merge_files.empty()) {
    refuse_merge(ctx, alert_script("ui.merge_drop_pdf_hint"));
    return;
  }
  auto name = normalize_merge_filename(event.file_name);
  if (!name) {
    refuse_merge(ctx, alert_message_script(name.error()));
    return;
  }
  fs::path target = event.base_dir / *name;
  std::error_code ec;
  // A name taken by anything, a dangling link included; the job creates the
  // file only where nothing is, should something appear meanwhile.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) {
    refuse_merge(ctx, alert_message_script(tr("rt.file_exists_rename")));
    return;
  }
  ctx.merge_running = true;
  const std::uint64_t job = ++ctx.merge_job;
  if (ctx.merge_window) {
    ctx.merge_window->set_enabled(false);
    ctx.merge_window->present();
  }
  run_in_merge_page(ctx, merge_started_script());
  start_background_job(
      ctx.proxies[0],
      // Counted among the jobs writing the user's files until its thread lets go of it.
      [jobs = ctx.helper_jobs, files = copy_merge_files_for_job(ctx.merge_files), target = std::move(target),
       writing = ctx.writing_jobs->enter()]() -> JobOutcome<JobResult> {
        return merge_job_thread_body(*jobs, files, target);
      },
      [job](JobOutcome<JobResult> outcome) -> UserEvent {
        if (!outcome) return ev::MergeDone{JobResult{false, std::move(outcome.error())}, job};
        return ev::MergeDone{std::move(*outcome), job};
      },
      ctx.job_threads);
}

void handle_merge_done(HandlerContext& ctx, ev::MergeDone event) {
  // The result of a job whose window was closed meanwhile finds no one
  // waiting for it, also when another merge window is open now.
  if (!ctx.merge_running || event.job != ctx.merge_job) return;
  ctx.merge_running = false;
  if (ctx.merge_window) ctx.merge_window->set_enabled(true);
  run_in_merge_page(ctx, merge_done_script(event.result.ok, shown_text(event.result.message)));
  // Files dropped before the merge began and read while it ran join the list now.
  add_merge_drops_read(ctx);
}

void handle_merge_window_close(HandlerContext& ctx) {
  // No question is asked; a running job goes on and its result finds no window.
  ctx.merge_webview.reset();
  ctx.merge_window.reset();
  ctx.merge_files.clear();
  ctx.merge_uploads.clear();
  ctx.merge_drops.clear();
  ctx.merge_base_dir.reset();
  ctx.merge_running = false;
}

}  // namespace velno
