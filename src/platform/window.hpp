#pragma once
// A top-level window and the events it reports. Sizes and positions are in
// physical pixels together with the window's scale factor; the shell keeps
// logical pixels (physical divided by the scale factor).
#include <filesystem>
#include <string>
#include <variant>

namespace velno::platform {

namespace window_event {
struct CloseRequested {};
struct Moved { double x = 0, y = 0; };                // outer top-left corner
struct Resized { double width = 0, height = 0; };     // client area
struct ScaleChanged { double width = 0, height = 0; };  // client area at the new scale
struct FocusChanged { bool focused = false; };
struct FileDropped { std::filesystem::path path; };
}  // namespace window_event

using WindowEvent = std::variant<window_event::CloseRequested, window_event::Moved,
                                 window_event::Resized, window_event::ScaleChanged,
                                 window_event::FocusChanged, window_event::FileDropped>;

struct WindowGeometry {
  double x = 0, y = 0;           // outer top-left corner, physical pixels
  double width = 0, height = 0;  // client area, physical pixels
  double scale = 1;
  bool maximized = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void set_title(const std::string& title) = 0;
  virtual WindowGeometry geometry() const = 0;
  virtual void maximize() = 0;
  // Modal question owned by this window: caption "velnoPDF", OK and Cancel,
  // warning icon. True exactly when the user chose OK.
  virtual bool confirm(const std::string& text) = 0;
  // Dark or light title bar; `focused` may tint the caption where the desktop allows.
  virtual void apply_theme(bool dark, bool focused) = 0;
};

}  // namespace velno::platform
