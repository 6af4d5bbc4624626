// The platform layer for real, without a menu command to reach it yet: a
// window of the GTK toolkit runs a fixed series of steps, one per application
// event, and reports each on standard output for run_platform.sh, which plays
// the user (cancels a chooser, accepts another, moves the window and asks to
// close it while a dialog is open, asks to close it while it is disabled (which it reports),
// answers the page's alert and confirm boxes).
//   platform_probe dialogs <folder>   the choosers, the page's alert box, then a close ends it
//   platform_probe viewer <file>      opens the file in the default PDF viewer and ends
//   platform_probe early <folder>     a script of ours sent while the page's script still loads
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/event_queue.hpp"
#include "app/protocol/page_server.hpp"
#include "app/webview_host.hpp"
#include "platform/gtk_toolkit.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace {

using namespace velno;
namespace we = platform::window_event;

void say(const std::string& line) {
  std::cout << line << std::endl;  // flushed: the script reads as we go
}

std::string describe(const std::optional<std::filesystem::path>& chosen) {
  return chosen ? chosen->string() : "cancelled";
}

int run_viewer(platform::Toolkit& toolkit, const std::filesystem::path& file) {
  auto launched = toolkit.open_in_default_pdf_viewer(file);
  if (launched) {
    say("viewer: started");
  } else if (launched.error().none_found) {
    say("viewer: none found");
  } else {
    say("viewer: failed: " + launched.error().message);
  }
  return 0;
}

int run_dialogs(platform::Toolkit& toolkit, const std::filesystem::path& folder) {
  platform::WindowSpec window_spec;
  window_spec.title = "velno-probe";
  window_spec.inner_size = std::pair(700.0, 500.0);
  auto window = toolkit.create_window(window_spec);
  if (!window) return 1;
  platform::Window& probe = **window;

  auto queue = EventQueue::create([&toolkit] { toolkit.wake(); });
  const EventProxy proxy = queue->proxy();
  // The page alone is served, inside this process.
  auto context = toolkit.create_web_context(
      folder / "webdata", [document = std::make_shared<DocumentState>()](Request request, auto answer) {
        answer(handle_protocol_request(*document, std::move(request)));
      });
  std::unique_ptr<platform::BrowserView> view;
  bool page_ready = false;
  bool disabled = false;
  bool closing = false;

  auto step = [&](std::string_view name) {
    if (name == "open") {
      say("dialog: open");
      say("open: " + describe(probe.choose_pdf_to_open("Open File", folder)));
      proxy.send(ev::MenuCommand{"save"});
    } else if (name == "save") {
      say("dialog: save");
      say("save: " + describe(probe.choose_pdf_save_path("Save As", folder, "probe-new.pdf")));
      proxy.send(ev::MenuCommand{"folder"});
    } else if (name == "folder") {
      say("dialog: folder");
      say("folder: " + describe(probe.choose_folder("Choose a Folder", std::nullopt)));
      probe.set_enabled(false);
      disabled = true;
      say("window: disabled");  // a move of the window enables it again and goes on
    } else if (name == "page") {
      platform::BrowserViewSpec setup;
      setup.page_address = "velno://localhost/index.html?debugFonts=1";
      setup.init_scripts.emplace_back(kIpcBridgeScript);
      setup.on_message = [&](std::string_view message, std::string_view) {
        if (!page_ready && message.find("\"debug-ready\"") != std::string_view::npos) {
          page_ready = true;
          proxy.send(ev::MenuCommand{"alert"});
        } else if (message.find("\"probe-alert-closed\"") != std::string_view::npos) {
          say("page: alert closed");
        } else if (message.find("\"probe-confirmed\"") != std::string_view::npos) {
          say(std::string("page: confirmed ") + (message.find("true") != std::string_view::npos ? "true" : "false"));
        }
      };
      auto created = toolkit.create_browser_view(probe, *context, std::move(setup));
      if (!created) {
        say("page: failed: " + created.error());
        toolkit.quit(1);
        return;
      }
      view = std::move(*created);
    } else if (name == "alert") {
      say("alert: asking");
      view->evaluate_script(
          "setTimeout(() => {"
          "  alert('probe alert');"
          "  window.ipc.postMessage(JSON.stringify({kind: 'probe-alert-closed'}));"
          "  const ok = confirm('probe confirm');"
          "  window.ipc.postMessage(JSON.stringify({kind: 'probe-confirmed', payload: ok}));"
          "}, 0);");
      closing = true;
    }
  };

  proxy.send(ev::MenuCommand{"open"});
  const int code = toolkit.run(
      [&] {
        if (auto event = queue->pop()) step(std::get<ev::MenuCommand>(*event).id);
      },
      [&](platform::Window&, platform::WindowEvent&& event) {
        if (const auto* moved = std::get_if<we::Moved>(&event)) {
          say("window: moved " + std::to_string(std::lround(moved->x)) + "," + std::to_string(std::lround(moved->y)));
          if (disabled) {
            disabled = false;
            probe.set_enabled(true);
            say("window: enabled");
            proxy.send(ev::MenuCommand{"page"});
          }
        } else if (std::holds_alternative<we::CloseRequested>(event)) {
          say("window: close requested");
          if (closing) toolkit.quit(0);
        }
      });
  queue->close();
  say("ended: " + std::to_string(code));
  std::fflush(nullptr);
  std::_Exit(code);  // as the program ends: without tearing down the browser
}

// The page posts a message, then waits for a script it loads (held until our
// script has been sent) before it declares the function our script calls.
constexpr std::string_view kEarlyPage =
    "<!doctype html><script>window.ipc.postMessage(JSON.stringify({kind: 'probe-parsing'}));</script>"
    "<script src=\"velno://localhost/late.js\"></script>"
    "<script>function probeTarget(arg) {"
    " window.ipc.postMessage(JSON.stringify({kind: 'probe-called', payload: arg})); }</script>";

int run_early_script(platform::Toolkit& toolkit, const std::filesystem::path& folder) {
  platform::WindowSpec window_spec;
  window_spec.title = "velno-probe";
  auto window = toolkit.create_window(window_spec);
  if (!window) return 1;
  auto queue = EventQueue::create([&toolkit] { toolkit.wake(); });
  const EventProxy proxy = queue->proxy();
  std::function<void(Response)> late_script;
  bool released = false;
  auto release = [&] {
    if (late_script) std::exchange(late_script, nullptr)(success_response("text/javascript", {}));
  };
  auto context = toolkit.create_web_context(folder / "webdata", [&](Request request, auto answer) {
    if (request.path == "/early.html") {
      answer(success_response("text/html; charset=utf-8", std::vector<std::uint8_t>(kEarlyPage.begin(), kEarlyPage.end())));
    } else if (request.path == "/late.js") {
      late_script = std::move(answer);
      if (released) release();
    } else {
      answer(text_response(404, "Not Found"));
    }
  });
  std::unique_ptr<platform::BrowserView> view;
  platform::BrowserViewSpec setup;
  setup.page_address = "velno://localhost/early.html";
  setup.init_scripts.emplace_back(kIpcBridgeScript);
  setup.on_message = [&](std::string_view message, std::string_view) {
    if (message.find("\"probe-parsing\"") != std::string_view::npos) {
      view->evaluate_script(
          "if (window.probeTarget) probeTarget('early');"
          " else window.ipc.postMessage(JSON.stringify({kind: 'probe-lost'}));");
      proxy.send(ev::MenuCommand{"release"});  // after the script, in the loop's next turn
    } else if (message.find("\"probe-called\"") != std::string_view::npos) {
      say("early: called");
      toolkit.quit(0);
    } else if (message.find("\"probe-lost\"") != std::string_view::npos) {
      say("early: lost");
      toolkit.quit(0);
    }
  };
  auto created = toolkit.create_browser_view(**window, *context, std::move(setup));
  if (!created) {
    say("page: failed: " + created.error());
    return 1;
  }
  view = std::move(*created);
  const int code = toolkit.run(
      [&] {
        if (queue->pop()) {
          released = true;
          release();
        }
      },
      [](platform::Window&, platform::WindowEvent&&) {});
  queue->close();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: platform_probe dialogs FOLDER | viewer FILE | early FOLDER\n");
    return 2;
  }
  auto toolkit = platform::make_gtk_toolkit();
  if (!toolkit) {
    std::fprintf(stderr, "platform_probe: %s\n", toolkit.error().c_str());
    return 1;
  }
  const std::string_view mode = argv[1];
  if (mode == "viewer") return run_viewer(**toolkit, argv[2]);
  if (mode == "dialogs") return run_dialogs(**toolkit, argv[2]);
  if (mode == "early") return run_early_script(**toolkit, argv[2]);
  return 2;
}
