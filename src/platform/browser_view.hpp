#pragma once
// A browser control that shows one of the program's pages inside a window.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_message.hpp"

namespace velno::platform {

// Answers one request of the program's own scheme: `answer` is called exactly
// once, at once or later, on any thread.
using SchemeHandler = std::function<void(Request request, std::function<void(Response)> answer)>;

// The browser data shared by every browser control of the process.
class WebContext {
 public:
  virtual ~WebContext() = default;
};

struct BrowserViewSpec {
  std::string page_address;
  // Run at the start of every load of the page, in this order, before the page's own script.
  std::vector<std::string> init_scripts;
  // Switches for hosts that take browser arguments; WebKitGTK takes none and
  // ignores them. Absent: the host's defaults.
  std::optional<std::string> browser_arguments;
  // A text the page posted with window.ipc.postMessage, and the address of the
  // page that posted it.
  std::function<void(std::string_view message, std::string_view page_uri)> on_message;
  // Files dropped on the control. When set, the page never sees dragged files;
  // when empty, the page handles drops itself.
  std::function<void(const std::vector<std::filesystem::path>&)> on_drop;
  // Instead of on_drop: each file dropped on the control reaches its window as
  // a FileDropped event, in the order given (WebKitGTK hands a page no File
  // objects for files dragged from other programs).
  bool drops_to_window = false;
};

class BrowserView {
 public:
  virtual ~BrowserView() = default;
  // Runs the script in the page without waiting (until the first page has
  // loaded, it is kept and run then, in order); errors are ignored.
  virtual void evaluate_script(const std::string& script) = 0;
  // Makes the control cover its window's client area again.
  virtual void fit_to_window() = 0;
};

}  // namespace velno::platform
