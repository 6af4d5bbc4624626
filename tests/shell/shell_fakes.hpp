#pragma once
// Stand-ins for the window toolkit, recording what the shell asked of it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/document_job.hpp"
#include "app/event_loop.hpp"
#include "app/event_queue.hpp"
#include "app/page_scripts.hpp"
#include "app/handler_context.hpp"
#include "app/toolkit.hpp"
#include "platform/event_gate.hpp"
#include "../common/pdfium_jobs_fixture.hpp"
#include "../print/fake_print_system.hpp"

namespace velno::testing {

// The fakes' main loop: posted work runs in order, through the real event
// gate; a dialog of the fakes turns it too while it is open, as a nested loop does.
// Work may be posted from any thread (a job's done event wakes the loop).
struct FakeLoop {
  platform::EventGate gate{[this] { post([this] { gate.flush(); }); }};

  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
  }
  void run_pending() {
    while (auto next = take()) (*next)();
  }
  // The user does something to a window; the toolkit reports it on the loop's next turn.
  void user(platform::Window& window, platform::WindowEvent event) {
    post([this, &window, event = std::move(event)]() mutable {
      gate.window_event_arrived(window, std::move(event));
    });
  }

 private:
  std::optional<std::function<void()>> take() {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return std::nullopt;
    auto next = std::move(posted_.front());
    posted_.pop_front();
    return next;
  }
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// What a window's file or folder chooser was asked.
struct ChooserRequest {
  std::string kind;  // "open", "save" or "folder"
  std::optional<std::filesystem::path> start_folder;
  std::string proposed_name;
  bool operator==(const ChooserRequest&) const = default;
};

struct FakeWindow : platform::Window {
  std::string title;
  platform::WindowGeometry geo{10, 20, 1600, 1200, 2, false};
  bool enabled = true;
  std::vector<bool> enabled_changes;  // every set_enabled, in order
  int presented = 0;
  // The user's answers: questions take `answers` in turn, then `answer`;
  // choosers take `chosen` in turn, then give nothing (cancel).
  bool answer = true;
  std::deque<bool> answers;
  std::deque<std::optional<std::filesystem::path>> chosen;
  std::vector<std::string> questions;
  std::vector<ChooserRequest> choosers;
  std::vector<std::string> chooser_titles;  // one for each of `choosers`
  struct Theme {
    bool dark = false, focused = false, follows_desktop = false;
    bool operator==(const Theme&) const = default;
  };
  std::vector<Theme> themes;
  // What the user does while the next dialogs are open, one entry per dialog.
  std::deque<std::function<void()>> while_open;
  // The loop a dialog turns while it is open; none: dialogs return at once.
  FakeLoop* loop = nullptr;
  int open_dialogs = 0;
  int most_dialogs_open = 0;

  void set_title(const std::string& t) override { title = t; }
  platform::WindowGeometry geometry() const override { return geo; }
  void maximize() override { geo.maximized = true; }
  void set_enabled(bool on) override {
    enabled = on;
    enabled_changes.push_back(on);
  }
  void present() override { ++presented; }
  bool confirm(const std::string& text) override {
    questions.push_back(text);
    run_dialog();
    if (answers.empty()) return answer;
    const bool given = answers.front();
    answers.pop_front();
    return given;
  }
  std::optional<std::filesystem::path> choose_pdf_to_open(
      const std::string& chooser_title, const std::optional<std::filesystem::path>& start_folder) override {
    return choose(chooser_title, {"open", start_folder, ""});
  }
  std::optional<std::filesystem::path> choose_pdf_save_path(const std::string& chooser_title,
                                                            const std::filesystem::path& start_folder,
                                                            const std::string& proposed_name) override {
    return choose(chooser_title, {"save", start_folder, proposed_name});
  }
  std::optional<std::filesystem::path> choose_folder(
      const std::string& chooser_title, const std::optional<std::filesystem::path>& start_folder) override {
    return choose(chooser_title, {"folder", start_folder, ""});
  }
  void apply_theme(bool dark, bool focused, bool follow_desktop) override {
    themes.push_back({dark, focused, follow_desktop});
  }

 private:
  // A modal dialog: inside a modal section, with the loop turning until the user answers.
  void run_dialog() {
    std::optional<platform::ModalSection> modal;
    if (loop) modal.emplace(loop->gate);
    most_dialogs_open = std::max(most_dialogs_open, ++open_dialogs);
    if (!while_open.empty()) {
      auto act = std::move(while_open.front());
      while_open.pop_front();
      act();
    }
    if (loop) loop->run_pending();
    --open_dialogs;
  }
  std::optional<std::filesystem::path> choose(const std::string& chooser_title, ChooserRequest request) {
    chooser_titles.push_back(chooser_title);
    choosers.push_back(std::move(request));
    run_dialog();
    if (chosen.empty()) return std::nullopt;
    auto given = std::move(chosen.front());
    chosen.pop_front();
    return given;
  }
};

struct FakeView : platform::BrowserView {
  std::vector<std::string> scripts;
  int fits = 0;
  platform::BrowserViewSpec setup;
  void evaluate_script(const std::string& s) override { scripts.push_back(s); }
  void fit_to_window() override { ++fits; }
};

// The page stand-in: what it was asked to show, and whether it ended (kept
// apart from it, as the shell drops it when it ends).
struct StandInRecord {
  std::optional<platform::PageArea> laid_out{platform::PageArea{800, 575, 1}};
  std::vector<platform::StandInScene> shown;
  bool ended = false;
};
struct FakeStandIn : platform::PageStandIn {
  std::shared_ptr<StandInRecord> record = std::make_shared<StandInRecord>();
  std::optional<platform::PageArea> area() override { return record->laid_out; }
  void show(const platform::StandInScene& scene) override { record->shown.push_back(scene); }
  void end() override { record->ended = true; }
};

struct FakeMenus : platform::AppMenus {
  std::map<std::string, std::string, std::less<>> labels;
  std::map<std::string, bool, std::less<>> enabled;
  int context_menus = 0;
  void set_label(std::string_view key, const std::string& text) override { labels[std::string(key)] = text; }
  void set_enabled(std::string_view key, bool on) override { enabled[std::string(key)] = on; }
  void show_context_menu(platform::Window&) override { ++context_menus; }
};

struct FakeToolkit : platform::Toolkit {
  FakeLoop loop;
  std::vector<std::filesystem::path> opened_folders;
  std::optional<std::string> open_folder_error;
  std::vector<std::filesystem::path> viewed_files;
  std::optional<platform::ViewerLaunchError> viewer_error;
  std::vector<std::string> error_boxes;
  std::optional<int> quit_code;
  FakeView* last_view = nullptr;
  FakePrintSystem printers;
  std::unique_ptr<platform::AppMenus> build_menus(MenuCommandSink) override {
    return std::make_unique<FakeMenus>();
  }
  // Every window asked for; a set error fails the next creations.
  std::vector<platform::WindowSpec> window_specs;
  std::optional<std::string> window_error;
  std::optional<std::string> view_error;
  std::expected<std::unique_ptr<platform::Window>, std::string> create_window(
      const platform::WindowSpec& setup) override {
    window_specs.push_back(setup);
    if (window_error) return std::unexpected(*window_error);
    auto window = std::make_unique<FakeWindow>();
    window->loop = &loop;
    return window;
  }
  // One full-HD monitor with a panel along its top, unless a test sets others.
  std::vector<platform::WorkArea> work_areas{{0, 32, 1920, 1048}};
  std::vector<platform::WorkArea> monitor_work_areas() override { return work_areas; }
  void attach_menus(platform::Window&, platform::AppMenus&) override {}
  std::unique_ptr<platform::WebContext> create_web_context(const std::filesystem::path&,
                                                           platform::SchemeHandler) override {
    return std::make_unique<platform::WebContext>();
  }
  std::expected<std::unique_ptr<platform::BrowserView>, std::string> create_browser_view(
      platform::Window&, platform::WebContext&, platform::BrowserViewSpec setup) override {
    if (view_error) return std::unexpected(*view_error);
    auto view = std::make_unique<FakeView>();
    view->setup = std::move(setup);
    last_view = view.get();
    return view;
  }
  // The stand-ins made, and where their events go.
  std::vector<std::shared_ptr<StandInRecord>> stand_ins;
  platform::StandInEventSink stand_in_events;
  std::unique_ptr<platform::PageStandIn> create_page_stand_in(platform::Window&,
                                                              platform::StandInEventSink on_event) override {
    auto stand_in = std::make_unique<FakeStandIn>();
    stand_ins.push_back(stand_in->record);
    stand_in_events = std::move(on_event);
    return stand_in;
  }
  std::string appearance = "light";
  std::string desktop_appearance() override { return appearance; }
  void show_error_box(const std::string& text) override { error_boxes.push_back(text); }
  // The print system of the shell: the fake's tables, or one a test gives (a real one).
  print::PrintSystem* real_printers = nullptr;
  print::PrintSystem& print_system() override { return real_printers ? *real_printers : printers; }
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    opened_folders.push_back(folder);
    if (open_folder_error) return std::unexpected(*open_folder_error);
    return {};
  }
  std::expected<void, platform::ViewerLaunchError> open_in_default_pdf_viewer(
      const std::filesystem::path& file) override {
    viewed_files.push_back(file);
    if (viewer_error) return std::unexpected(*viewer_error);
    return {};
  }
  void wake() override {
    loop.post([this] { loop.gate.application_event_arrived(); });
  }
  // Turns the loop until nothing is left to do; the exit code of the quit, or -1.
  int run(std::function<void()> handle_application_event, WindowEventSink on_window_event) override {
    loop.gate.start(std::move(handle_application_event), std::move(on_window_event));
    loop.run_pending();
    return quit_code.value_or(-1);
  }
  void quit(int code) override {
    quit_code = code;
    loop.gate.stop();
  }
};

// Job threads that wait for the test's word before they run.
class HeldThreads {
 public:
  detail::ThreadStarter starter() {
    return [gate = gate_](std::function<void()> body) {
      ++gate->started;
      std::thread([gate, body = std::move(body)] {
        {
          std::unique_lock lock(gate->mutex);
          gate->released.wait(lock, [&] { return gate->open; });
        }
        body();
      }).detach();
    };
  }
  void release() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->released.notify_all();
  }
  int started() const { return gate_->started; }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    int started = 0;  // counted on the loop thread
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// An event loop state wired to fakes, with its own queue.
struct FakeShell {
  FakeToolkit toolkit;
  std::shared_ptr<EventQueue> queue = EventQueue::create([this] { toolkit.wake(); });
  EventLoopState state{toolkit};
  FakeWindow* window;
  FakeView* view;
  FakeMenus* menus;

  FakeShell() {
    state.proxies = {queue->proxy(), queue->proxy(), queue->proxy()};
    auto w = std::make_unique<FakeWindow>();
    w->loop = &toolkit.loop;
    auto v = std::make_unique<FakeView>();
    auto m = std::make_unique<FakeMenus>();
    window = w.get();
    view = v.get();
    menus = m.get();
    state.main_window = std::move(w);
    state.main_webview = std::move(v);
    state.menus = std::move(m);
    state.web_context = std::make_unique<platform::WebContext>();
    state.helper_jobs = helper_jobs();
    state.writing_jobs->on_none([proxy = queue->proxy()] { proxy.send(ev::WritingJobsEnded{}); });
  }
  HandlerContext context() { return make_handler_context(state); }
  // The jobs' page helpers with the stack of a thread's usual size (8 MB)
  // for document operations: a copy that follows a long chain of objects
  // then runs out of it and ends the helper.
  void use_helpers_with_a_usual_stack() {
    PageHelperSetup setup{VELNO_BINARY_DIR "/velnopdf-render"};
    setup.max_helpers = 1;
    setup.start_at_once = false;
    setup.operation_stack = std::uint64_t{8} << 20;
    state.helper_jobs = std::make_shared<HelperProcessJobs>(std::make_shared<PageHelpers>(std::move(setup)));
  }
  // The queued events, those that came before a finished document job first.
  std::vector<UserEvent> queued() {
    std::vector<UserEvent> out = std::move(earlier);
    earlier.clear();
    while (auto e = queue->pop()) out.push_back(std::move(*e));
    return out;
  }
  // Waits for the running document job's done event and hands it to the
  // loop's handler; false when none came within a minute. Events queued
  // before it are kept for queued().
  bool finish_document_job() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
      while (auto event = queue->pop()) {
        if (auto* done = std::get_if<ev::DocumentJobDone>(&*event)) {
          HandlerContext ctx = context();
          handle_document_job_done(ctx, std::move(*done));
          return true;
        }
        earlier.push_back(std::move(*event));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // A command's document job, if it started one, run to its end; the page's
  // busy overlay around it is left out of what the page was told.
  bool finish_command() {
    if (!state.document_job_running) return true;
    if (!finish_document_job()) return false;
    std::erase_if(view->scripts, [](const std::string& s) {
      return s == document_busy_script(true) || s == document_busy_script(false);
    });
    return true;
  }
  // Hands the queued events to the loop's handlers until one of them ends
  // the loop, as a close waiting for the last writing job does; false when
  // none did within a minute.
  bool run_until_quit() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!toolkit.quit_code && std::chrono::steady_clock::now() < limit) {
      for (UserEvent& event : queued()) handle_user_event(state, std::move(event));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return toolkit.quit_code.has_value();
  }
  std::vector<UserEvent> earlier;
};

// No file of the folder is a temporary file left by an unfinished write.
inline bool no_temporary_file(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) return false;
  }
  return true;
}

}  // namespace velno::testing
