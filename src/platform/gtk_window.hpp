#pragma once
// A GTK top-level window: a vertical box holding the menu bar (main window
// only) above the browser control.
#include <gtk/gtk.h>

#include "platform/toolkit.hpp"
#include "platform/window.hpp"

namespace velno::platform {

class GtkAppWindow final : public Window {
 public:
  // `sink` is the toolkit's window-event handler; events are dropped while it is empty.
  GtkAppWindow(const WindowSpec& setup, const Toolkit::WindowEventSink& sink);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  void set_title(const std::string& title) override;
  WindowGeometry geometry() const override;
  void maximize() override;
  bool confirm(const std::string& text) override;
  void apply_theme(bool dark, bool focused) override;

  GtkWindow* widget() const { return window_; }
  GtkBox* content() const { return box_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  void emit(WindowEvent&& event);

  const Toolkit::WindowEventSink& sink_;
  GtkWindow* window_ = nullptr;
  GtkBox* box_ = nullptr;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
};

}  // namespace velno::platform
