#pragma once
// Stand-ins for the window toolkit, recording what the shell asked of it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/event_queue.hpp"
#include "app/handler_context.hpp"
#include "platform/toolkit.hpp"
#include "../print/fake_print_system.hpp"

namespace velno::testing {

struct FakeWindow : platform::Window {
  std::string title;
  platform::WindowGeometry geo{10, 20, 1600, 1200, 2, false};
  bool answer = true;  // what the user chooses in a question
  std::vector<std::string> questions;
  std::vector<std::pair<bool, bool>> themes;
  void set_title(const std::string& t) override { title = t; }
  platform::WindowGeometry geometry() const override { return geo; }
  void maximize() override { geo.maximized = true; }
  bool confirm(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  void apply_theme(bool dark, bool focused) override { themes.emplace_back(dark, focused); }
};

struct FakeView : platform::BrowserView {
  std::vector<std::string> scripts;
  int fits = 0;
  platform::BrowserViewSpec setup;
  void evaluate_script(const std::string& s) override { scripts.push_back(s); }
  void fit_to_window() override { ++fits; }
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
  std::vector<std::filesystem::path> opened_folders;
  std::optional<std::string> open_folder_error;
  std::optional<int> quit_code;
  FakeView* last_view = nullptr;
  FakePrintSystem printers;
  std::unique_ptr<platform::AppMenus> build_menus(MenuCommandSink) override {
    return std::make_unique<FakeMenus>();
  }
  std::expected<std::unique_ptr<platform::Window>, std::string> create_window(
      const platform::WindowSpec&) override {
    return std::make_unique<FakeWindow>();
  }
  void attach_menus(platform::Window&, platform::AppMenus&) override {}
  std::unique_ptr<platform::WebContext> create_web_context(const std::filesystem::path&,
                                                           SharedDocumentState) override {
    return std::make_unique<platform::WebContext>();
  }
  std::expected<std::unique_ptr<platform::BrowserView>, std::string> create_browser_view(
      platform::Window&, platform::WebContext&, platform::BrowserViewSpec setup) override {
    auto view = std::make_unique<FakeView>();
    view->setup = std::move(setup);
    last_view = view.get();
    return view;
  }
  void show_error_box(const std::string&) override {}
  platform::PrintSystem& print_system() override { return printers; }
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    opened_folders.push_back(folder);
    if (open_folder_error) return std::unexpected(*open_folder_error);
    return {};
  }
  void wake() override {}
  int run(std::function<void()>, WindowEventSink) override { return 0; }
  void quit(int code) override { quit_code = code; }
};

// An event loop state wired to fakes, with its own queue.
struct FakeShell {
  FakeToolkit toolkit;
  std::shared_ptr<EventQueue> queue = EventQueue::create({});
  EventLoopState state{toolkit};
  FakeWindow* window;
  FakeView* view;
  FakeMenus* menus;

  FakeShell() {
    state.proxies = {queue->proxy(), queue->proxy(), queue->proxy()};
    auto w = std::make_unique<FakeWindow>();
    auto v = std::make_unique<FakeView>();
    auto m = std::make_unique<FakeMenus>();
    window = w.get();
    view = v.get();
    menus = m.get();
    state.main_window = std::move(w);
    state.main_webview = std::move(v);
    state.menus = std::move(m);
    state.web_context = std::make_unique<platform::WebContext>();
  }
  HandlerContext context() { return make_handler_context(state); }
  std::vector<UserEvent> queued() {
    std::vector<UserEvent> out;
    while (auto e = queue->pop()) out.push_back(std::move(*e));
    return out;
  }
};

}  // namespace velno::testing
