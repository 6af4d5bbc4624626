#pragma once
// A GTK top-level window: a vertical box holding the menu bar (main window
// only) above the page area, where the browser control is, under whatever
// stands in for it while it starts.
#include <gtk/gtk.h>

#include <vector>

#include "platform/event_gate.hpp"
#include "platform/window.hpp"

namespace velno::platform {

// The display's monitors' work areas, the primary monitor's first.
std::vector<WorkArea> gtk_monitor_work_areas();

class GtkAppWindow final : public Window {
 public:
  // The window's events go through the toolkit's `gate`, and so do its dialogs.
  GtkAppWindow(const WindowSpec& setup, EventGate& gate);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  void set_title(const std::string& title) override;
  WindowGeometry geometry() const override;
  void maximize() override;
  void set_enabled(bool enabled) override;
  void present() override;
  bool confirm(const std::string& text) override;
  std::optional<std::filesystem::path> choose_pdf_to_open(
      const std::string& title, const std::optional<std::filesystem::path>& start_folder) override;
  std::optional<std::filesystem::path> choose_pdf_save_path(const std::string& title,
                                                            const std::filesystem::path& start_folder,
                                                            const std::string& proposed_name) override;
  std::optional<std::filesystem::path> choose_folder(
      const std::string& title, const std::optional<std::filesystem::path>& start_folder) override;
  void apply_theme(bool dark, bool focused, bool follow_desktop) override;

  GtkWindow* widget() const { return window_; }
  GtkBox* content() const { return box_; }
  // The browser control's place: the control is its child, a stand-in lies over it.
  GtkOverlay* page_area() const { return page_area_; }
  // For dialogs owned by this window (gtk_modal.hpp).
  EventGate& gate() const { return gate_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  void emit(WindowEvent&& event);
  bool minimized() const;

  EventGate& gate_;
  GtkWindow* window_ = nullptr;
  GtkBox* box_ = nullptr;
  GtkOverlay* page_area_ = nullptr;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
};

}  // namespace velno::platform
