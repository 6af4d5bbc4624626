#pragma once
// The window toolkit as the shell sees it: the main loop, windows, menus,
// browser controls, message boxes and the desktop's file launcher.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_menus.hpp"
#include "platform/browser_view.hpp"
#include "platform/page_stand_in.hpp"
#include "platform/viewer_launch_error.hpp"
#include "platform/window.hpp"
#include "print/print_system.hpp"

namespace velno::platform {

class Toolkit {
 public:
  using MenuCommandSink = std::function<void(std::string_view key)>;
  using WindowEventSink = std::function<void(Window&, WindowEvent&&)>;

  virtual ~Toolkit() = default;

  // Builds the menu bar and the context menu from the menu tree, labelled in
  // the current language; every chosen item calls `on_command` with its key.
  virtual std::unique_ptr<AppMenus> build_menus(MenuCommandSink on_command) = 0;
  virtual std::expected<std::unique_ptr<Window>, std::string> create_window(const WindowSpec& setup) = 0;
  // The monitors' work areas, the primary monitor's first; none when the
  // toolkit knows of no monitor.
  virtual std::vector<WorkArea> monitor_work_areas() = 0;
  // A failure leaves the window without a menu bar.
  virtual void attach_menus(Window& window, AppMenus& menus) = 0;
  // The browser data lives in `data_folder`; the program's scheme is answered
  // by `scheme`.
  virtual std::unique_ptr<WebContext> create_web_context(const std::filesystem::path& data_folder,
                                                         SchemeHandler scheme) = 0;
  virtual std::expected<std::unique_ptr<BrowserView>, std::string> create_browser_view(
      Window& window, WebContext& context, BrowserViewSpec setup) = 0;
  // A stand-in over the place of the window's browser control (made before
  // or after the control); `on_event` hears of its area and of the user's
  // input until it ends. Nothing when the window has no such place, or when
  // the control's first frame could not take the stand-in's place unseen
  // (its frames reach the window on a path of their own, after the page has
  // said it drew them).
  virtual std::unique_ptr<PageStandIn> create_page_stand_in(Window& window, StandInEventSink on_event) = 0;
  // The desktop's settings that decide whether a page that follows the
  // desktop's colour scheme is dark, as one text: the same text, the same
  // scheme.
  virtual std::string desktop_appearance() = 0;

  // Modal error box owned by no window: caption "velnoPDF", one OK button.
  // Like every dialog of ours, it holds the program's events while it is open.
  virtual void show_error_box(const std::string& text) = 0;
  // The printers, their facts and their properties dialog; usable from any
  // thread except for the dialog.
  virtual print::PrintSystem& print_system() = 0;
  // Shows a folder with the desktop's default handler, without waiting.
  virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
  // Opens `file` in the desktop's default application for PDF files other
  // than this program, without waiting.
  virtual std::expected<void, ViewerLaunchError> open_in_default_pdf_viewer(const std::filesystem::path& file) = 0;

  // Any thread, once for every application event queued: asks the loop to
  // hand one event to run()'s handler. Never blocks.
  virtual void wake() = 0;
  // Runs the loop until quit(). `handle_application_event` handles the oldest
  // queued application event (once per wake()), `on_window_event` an event of
  // one of the program's windows. One event at a time, each to completion:
  // nothing is handled while a handler runs or a dialog of ours is open; what
  // arrives meanwhile follows in the order it arrived. Returns the exit code.
  virtual int run(std::function<void()> handle_application_event, WindowEventSink on_window_event) = 0;
  // Ends the loop after the current event; nothing more is handled.
  virtual void quit(int exit_code) = 0;
};

}  // namespace velno::platform
