#pragma once
// Building one window's browser control: its page address, the start-up
// scripts, where page messages and dropped files go, and the text shown when
// the control cannot be created.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/toolkit.hpp"
#include "base/message.hpp"
#include "app/event_queue.hpp"
#include "platform/browser_view.hpp"

namespace velno {

// True when VELNO_DEBUG_FONTS is exactly "1".
bool debug_fonts_enabled();

// "velno://localhost/index.html", with "?debugFonts=1" in debug mode.
std::string default_page_address(bool debug);

// The browser arguments asked for by VELNO_WEBVIEW2_ARGS (`value`; absent when
// unset or not valid UTF-8). Nothing means the host's defaults apply.
std::optional<std::string> browser_arguments(std::optional<std::string_view> value);

// The user-facing text for a browser control that could not be created in the
// window named by `context`.
std::string webview_init_error_text(std::string_view context, std::string_view error);
// The same as a message, worded where it is shown; the browser's words
// (`error`) are shown in it as they are.
Message webview_init_error_message(std::string_view context, std::string_view error);

struct WebviewOptions {
  std::optional<std::string> apply_file_name;  // the command-line file's display name
  std::optional<std::string> page_address;     // absent: default_page_address
  std::optional<std::string> extra_script;     // the last start-up script
  bool drop_handler = true;                    // dropped PDFs open in the main window
  bool drops_to_window = false;                // instead: every dropped file is the window's event
  bool main_window = false;                    // the main window's page (see PageOrigin)
};

std::expected<std::unique_ptr<platform::BrowserView>, std::string> create_webview(
    platform::Toolkit& toolkit, platform::Window& window, platform::WebContext& context,
    const EventProxy& proxy, const WebviewOptions& options);

// The first start-up script: the page's window.ipc.postMessage, carried by the
// browser's script message handler "ipc".
inline constexpr std::string_view kIpcBridgeScript =
    "window.ipc = { postMessage: s => window.webkit.messageHandlers.ipc.postMessage(String(s)) };";

}  // namespace velno
