/*
 * Builds the browser control of one window and the texts around it. create_webview fills a
 * BrowserViewSpec and hands it to the toolkit: page messages pass an origin check before dispatch,
 * dropped paths become an open event for their first PDF, and the start-up scripts run in a fixed
 * order, the IPC bridge first and the caller's extra script last. The helpers above it read
 * environment variables for the debug-fonts address and the browser arguments; the error helpers
 * turn the browser's creation failure into a worded message.
 */
#include "app/webview_host.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ranges>

#include "app/ipc_dispatch.hpp"
#include "app/page_scripts.hpp"
#include "app/pdf_paths.hpp"
#include "base/app_info.hpp"
#include "base/ascii_case.hpp"
#include "base/blank_text.hpp"
#include "base/text_encoding.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"

namespace velno {
namespace {

// Absent only for an unset variable; a variable set to nothing gives an empty view.
std::optional<std::string_view> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

// An unset variable compares unequal to "1", so it reads as off.
bool debug_fonts_enabled() { return env_text("VELNO_DEBUG_FONTS") == "1"; }

std::string default_page_address(bool debug) {
  return debug ? "velno://localhost/index.html?debugFonts=1" : "velno://localhost/index.html";
}

// Unset or non-UTF-8 input gives the sRGB colour-profile argument. Otherwise the value is trimmed
// and folded only for the off-word check: "  OFF " gives nothing, and " --Foo " is passed as
// "--Foo" with its case kept.
std::optional<std::string> browser_arguments(std::optional<std::string_view> value) {
  if (!value || !is_valid_utf8(*value)) return "--force-color-profile=srgb";
  const std::string trimmed(trim_white_space(*value));
  const std::string word = ascii_lowered(trimmed);
  constexpr std::array<std::string_view, 5> kOff{"", "0", "off", "none", "false"};
  if (std::ranges::find(kOff, word) != kOff.end()) return std::nullopt;
  return trimmed;
}

namespace {

// Matches substrings of the case-folded error. Any of the first three, or the environment-creation
// call's name together with "not", picks the runtime-missing key; for example
// "CreateCoreWebView2Environment: not found" does. Every other text gets the generic key.
std::string_view webview_init_error_key(std::string_view error) {
  const std::string lowered = ascii_lowered(error);
  const auto has = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
  const bool runtime_missing =
      has("0x80040154") || has("class not registered") || has("webview2 runtime") ||
      (has("createcorewebview2environment") && has("not"));
  return runtime_missing ? "err.webview_init_runtime_missing" : "err.webview_init_generic";
}

}  // namespace

std::string webview_init_error_text(std::string_view context, std::string_view error) {
  return word(webview_init_error_message(context, error));
}

// The key comes from the error text; the window name and the raw error go in as the "context" and
// "detail" texts.
Message webview_init_error_message(std::string_view context, std::string_view error) {
  return Message(std::string(webview_init_error_key(error)))
      .with_text("context", std::string(context))
      .with_text("detail", std::string(error));
}

std::expected<std::unique_ptr<platform::BrowserView>, std::string> create_webview(
    platform::Toolkit& toolkit, platform::Window& window, platform::WebContext& context,
    const EventProxy& proxy, const WebviewOptions& options) {
  platform::BrowserViewSpec setup;
  // An address the caller gives wins over the default that the debug-fonts variable picks.
  setup.page_address = options.page_address.value_or(default_page_address(debug_fonts_enabled()));
  const PageOrigin origin = options.main_window ? PageOrigin::main_window : PageOrigin::other_window;
  // The proxy and the origin are captured by value, so the callback keeps its own copies. Messages
  // from pages outside the program's origin are dropped before dispatch.
  setup.on_message = [proxy, origin](std::string_view message, std::string_view page_uri) {
    if (!is_own_page_uri(page_uri)) return;
    dispatch_ipc_message(message, proxy, origin);
  };
  if (options.drop_handler) {
    // When no dropped path is a PDF, nothing is sent.
    setup.on_drop = [proxy](const std::vector<std::filesystem::path>& paths) {
      if (auto pdf = first_dropped_pdf(paths)) proxy.send(ev::OpenDroppedFile{std::move(*pdf)});
    };
  }
  setup.drops_to_window = options.drops_to_window;
  setup.init_scripts.emplace_back(kIpcBridgeScript);
  // The order matters: the bridge script comes first, then the platform capabilities, then the
  // optional file-name and extra scripts.
  setup.init_scripts.push_back(platform_caps_init_script());
  setup.browser_arguments = browser_arguments(env_text("VELNO_WEBVIEW2_ARGS"));
  if (options.apply_file_name) setup.init_scripts.push_back(apply_file_init_script(options.apply_file_name));
  if (options.extra_script) setup.init_scripts.push_back(*options.extra_script);
  return toolkit.create_browser_view(window, context, std::move(setup));
}

}  // namespace velno
