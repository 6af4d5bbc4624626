#pragma once
// A top-level window and the events it reports. Sizes and positions are in
// physical pixels together with the window's scale factor; the shell keeps
// logical pixels (physical divided by the scale factor).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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
  // Minimised: the position and size need not be the window's normal ones.
  bool minimized = false;
};

// The part of a monitor that windows may cover (the monitor less its panels
// and docks), in logical pixels of the desktop's coordinates.
struct WorkArea {
  double x = 0, y = 0;
  double width = 0, height = 0;
  bool operator==(const WorkArea&) const = default;
};

// How a window is made.
struct WindowSpec {
  std::string title;
  std::optional<std::pair<double, double>> inner_size;  // logical pixels
  std::optional<std::pair<double, double>> position;    // outer corner, logical pixels
  // The desktop's close request is answered even while a dialog or popup
  // list of the window is open: they end, then the window's close follows.
  bool close_ends_its_dialogs = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void set_title(const std::string& title) = 0;
  virtual WindowGeometry geometry() const = 0;
  virtual void maximize() = 0;
  // A disabled window takes no input and no dropped files; its close
  // requests still come as CloseRequested, for the shell to answer.
  virtual void set_enabled(bool enabled) = 0;
  // Raises the window above the others and gives it the focus.
  virtual void present() = 0;

  // Dialogs modal to this window. While one is open the program handles no
  // other event (they wait and follow it, in order), but the page is still
  // served: never hold the document lock or a PDFium instance across one.

  // Question: caption "velnoPDF", OK and Cancel, warning icon. True exactly
  // when the user chose OK.
  virtual bool confirm(const std::string& text) = 0;
  // The choosers' window titles (`title`) say what they are for, in the
  // interface's language.
  // One existing PDF file, starting in `start_folder` when given. Cancel gives nothing.
  virtual std::optional<std::filesystem::path> choose_pdf_to_open(
      const std::string& title, const std::optional<std::filesystem::path>& start_folder) = 0;
  // Where to save a PDF: starts in `start_folder` with `proposed_name` filled
  // in, and asks before an existing file is replaced. Cancel gives nothing.
  virtual std::optional<std::filesystem::path> choose_pdf_save_path(const std::string& title,
                                                                    const std::filesystem::path& start_folder,
                                                                    const std::string& proposed_name) = 0;
  // A folder, starting in `start_folder` when given. Cancel gives nothing.
  virtual std::optional<std::filesystem::path> choose_folder(
      const std::string& title, const std::optional<std::filesystem::path>& start_folder) = 0;
  // Dark or light title bar; `focused` may tint the caption where the desktop
  // allows. With `follow_desktop` the desktop's own preference applies instead,
  // now and whenever the desktop changes it (`dark` is what the page saw it to be).
  virtual void apply_theme(bool dark, bool focused, bool follow_desktop) = 0;
};

}  // namespace velno::platform
