#pragma once
// The state of the user interface, owned by the event loop for the life of the
// process, and the record lent to every application-event handler.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/background_job.hpp"
#include "app/document_job_kind.hpp"
#include "app/document_state.hpp"
#include "app/event_queue.hpp"
#include "app/first_page_stand_in.hpp"
#include "app/merge_list.hpp"
#include "app/page_look.hpp"
#include "app/running_jobs.hpp"
#include "app/toolkit.hpp"
#include "app/window_state.hpp"
#include "helper_client/helper_jobs.hpp"
#include "platform/app_menus.hpp"
#include "platform/browser_view.hpp"
#include "platform/window.hpp"
#include "print/print_profiles.hpp"

namespace velno {

// An atomic value shared with worker threads.
template <class T>
using SharedCell = std::shared_ptr<std::atomic<T>>;

struct EventLoopState {
  explicit EventLoopState(platform::Toolkit& tk) : toolkit(tk) {}

  platform::Toolkit& toolkit;
  std::array<EventProxy, 3> proxies;
  // Declared before the windows and views so that it outlives them.
  std::unique_ptr<platform::WebContext> web_context;
  std::unique_ptr<platform::AppMenus> menus;
  std::unique_ptr<platform::Window> main_window;
  std::unique_ptr<platform::Window> print_window;  // absent while closed
  std::unique_ptr<platform::Window> merge_window;  // absent while closed
  // Declared after the windows: a view goes before its window.
  std::unique_ptr<platform::BrowserView> main_webview;
  std::unique_ptr<platform::BrowserView> print_webview;
  std::unique_ptr<platform::BrowserView> merge_webview;
  // The main window's first page shown natively while its browser control
  // starts: absent when there was none, or once it has ended.
  std::unique_ptr<FirstPageStandIn> stand_in;
  // The desktop's appearance at start, and the page's look as last kept in
  // `page_look_file` (none: not kept).
  std::string desktop_appearance;
  std::optional<PageLook> page_look;
  std::filesystem::path page_look_file;
  std::vector<MergeFile> merge_files;  // in the order added: the merge order
  MergeUploads merge_uploads;
  std::optional<std::filesystem::path> merge_base_dir;
  PendingMergeDrops merge_drops;  // dropped and not in the list yet, in drop order
  std::uint64_t merge_drops_made = 0;

  SharedDocumentState document = std::make_shared<DocumentState>();
  SharedCell<std::uint64_t> open_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  SharedCell<std::uint32_t> current_page = std::make_shared<std::atomic<std::uint32_t>>(1);
  SharedCell<bool> export_running = std::make_shared<std::atomic<bool>>(false);
  SharedCell<bool> ocr_running = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<print::SharedPrintProfiles> print_profiles = std::make_shared<print::SharedPrintProfiles>();
  std::shared_ptr<SharedWindowPlacement> placement = std::make_shared<SharedWindowPlacement>();

  bool focused = true;
  bool dark = false;
  // The page's theme is "auto": the window follows the desktop's own preference.
  bool theme_follows_desktop = false;
  bool merge_running = false;
  // A document job (an edit or a save) runs; a second one is refused meanwhile.
  bool document_job_running = false;
  DocumentJobKind document_job_kind = DocumentJobKind::save;  // the one running
  // Starts the threads of document, merge, export and print jobs (tests hold them back).
  detail::ThreadStarter job_threads = detail::start_detached_thread;
  // The jobs writing one of the user's files or sending a print whose
  // threads have not ended: the program ends only once none is left.
  std::shared_ptr<RunningJobs> writing_jobs = std::make_shared<RunningJobs>();
  // The main window was closed while such jobs ran: it shows that it waits
  // for them, and the program ends when the last one has.
  bool closing = false;
  // A recognition result that came while a document job ran, handled once that has ended.
  std::optional<ev::OcrDone> ocr_done_waiting;
  // Where the background jobs' calls go: the job helpers.
  std::shared_ptr<HelperJobs> helper_jobs;
  // The merge job the merge window waits for: each job gets the next number,
  // and a result carrying another one belongs to a window already closed.
  std::uint64_t merge_job = 0;
};

// Built afresh for every application event: fresh proxy clones, and
// references into EventLoopState.
struct HandlerContext {
  std::array<EventProxy, 3> proxies;
  platform::Toolkit& toolkit;
  platform::Window& main_window;
  platform::BrowserView& main_webview;
  SharedDocumentState& document;
  SharedCell<std::uint64_t>& open_generation;
  SharedCell<std::uint32_t>& current_page;
  SharedCell<bool>& export_running;
  SharedCell<bool>& ocr_running;
  std::shared_ptr<print::SharedPrintProfiles>& print_profiles;
  platform::AppMenus& menus;
  std::unique_ptr<platform::Window>& print_window;
  std::unique_ptr<platform::BrowserView>& print_webview;
  std::unique_ptr<platform::Window>& merge_window;
  std::unique_ptr<platform::BrowserView>& merge_webview;
  std::vector<MergeFile>& merge_files;
  MergeUploads& merge_uploads;
  std::optional<std::filesystem::path>& merge_base_dir;
  bool& merge_running;
  bool& document_job_running;
  DocumentJobKind& document_job_kind;
  const detail::ThreadStarter& job_threads;
  std::shared_ptr<RunningJobs>& writing_jobs;
  bool& closing;
  std::optional<ev::OcrDone>& ocr_done_waiting;
  std::shared_ptr<HelperJobs>& helper_jobs;
  std::uint64_t& merge_job;
  std::shared_ptr<SharedWindowPlacement>& placement;
  PendingMergeDrops& merge_drops;
  std::uint64_t& merge_drops_made;
};

// The main window takes input unless the print window is open, an export
// runs or the program is closing; called where one of these ends.
inline void update_main_window_enabled(HandlerContext& ctx) {
  ctx.main_window.set_enabled(!ctx.print_window && !ctx.export_running->load() && !ctx.closing);
}

// Requires the main window, its browser control and the menus to exist.
inline HandlerContext make_handler_context(EventLoopState& s) {
  return HandlerContext{s.proxies,       s.toolkit,        *s.main_window,   *s.main_webview,
                        s.document,      s.open_generation, s.current_page,  s.export_running,
                        s.ocr_running,   s.print_profiles, *s.menus,         s.print_window,
                        s.print_webview, s.merge_window,   s.merge_webview,  s.merge_files,
                        s.merge_uploads, s.merge_base_dir, s.merge_running, s.document_job_running,
                        s.document_job_kind, s.job_threads, s.writing_jobs, s.closing,
                        s.ocr_done_waiting, s.helper_jobs, s.merge_job, s.placement,
                        s.merge_drops, s.merge_drops_made};
}

}  // namespace velno
