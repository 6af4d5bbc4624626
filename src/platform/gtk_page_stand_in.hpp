#pragma once
// The page stand-in on GTK: a drawing area over the browser control in the
// window's page area, drawn with cairo, letting the pointer through to the
// control beneath.
#include <gtk/gtk.h>

#include <optional>

#include "platform/gtk_window.hpp"
#include "platform/page_stand_in.hpp"

namespace velno::platform {

class GtkPageStandIn final : public PageStandIn {
 public:
  GtkPageStandIn(GtkAppWindow& window, StandInEventSink on_event);
  ~GtkPageStandIn() override;
  GtkPageStandIn(const GtkPageStandIn&) = delete;
  GtkPageStandIn& operator=(const GtkPageStandIn&) = delete;

  std::optional<PageArea> area() override;
  void show(const StandInScene& scene) override;
  void end() override;

 private:
  static void on_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static void on_press(GtkGestureMultiPress*, int, double, double, gpointer self);
  static void on_wheel(GtkEventControllerScroll*, gpointer self);
  static void on_wheel_step(GtkEventControllerScroll*, double, double, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEvent*, gpointer self);
  void input();
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  void disconnect();
  PageArea area_of(int width, int height) const;

  GtkWindow* window_ = nullptr;
  GtkOverlay* page_area_ = nullptr;
  GtkWidget* drawing_ = nullptr;
  GtkEventController* presses_ = nullptr;
  GtkEventController* wheel_ = nullptr;
  StandInEventSink on_event_;
  std::optional<PageArea> reported_;
  StandInScene scene_;
  bool laying_out_ = false;  // area() lays the window out
  bool ended_ = false;
};

}  // namespace velno::platform
