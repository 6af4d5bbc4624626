/*
 * Lays a drawing area over the page area to paint a scene's image and colours. It reports size
 * changes as AreaChanged and every press, wheel movement or key as UserInput through on_event_,
 * while input still passes to the widget beneath. end() stops all of this at once and can come
 * before the destructor, which only drops the references.
 */
#include "platform/gtk_page_stand_in.hpp"

#include "platform/cairo_stand_in_image.hpp"

namespace velno::platform {
namespace {

void set_colour(cairo_t* cr, std::uint32_t rgb) {
  // Takes 0xRRGGBB. For example, 0x336699 gives 51/255 = 0.2, 102/255 = 0.4 and 153/255 = 0.6.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void fill(cairo_t* cr, std::uint32_t rgb, double x, double y, double width, double height) {
  set_colour(cr, rgb);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

}  // namespace

GtkPageStandIn::GtkPageStandIn(GtkAppWindow& window, StandInEventSink on_event)
    : window_(window.widget()), page_area_(window.page_area()), on_event_(std::move(on_event)) {
  drawing_ = gtk_drawing_area_new();
  // Keeps a reference of its own, so the unref in the destructor stays balanced after end() has
  // destroyed the widget.
  g_object_ref_sink(drawing_);
  gtk_overlay_add_overlay(page_area_, drawing_);
  // Clicks and the wheel go on to the browser control beneath.
  gtk_overlay_set_overlay_pass_through(page_area_, drawing_, TRUE);
  g_signal_connect(drawing_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(page_area_, "size-allocate", G_CALLBACK(on_allocate), this);
  // Presses and the wheel over the page area are seen before the browser
  // control takes them (the capture phase), and go on to it.
  presses_ = GTK_EVENT_CONTROLLER(gtk_gesture_multi_press_new(GTK_WIDGET(page_area_)));
  // Button 0 means every mouse button counts as a press.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses_), 0);
  gtk_event_controller_set_propagation_phase(presses_, GTK_PHASE_CAPTURE);
  g_signal_connect(presses_, "pressed", G_CALLBACK(on_press), this);
  wheel_ = gtk_event_controller_scroll_new(GTK_WIDGET(page_area_), GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  gtk_event_controller_set_propagation_phase(wheel_, GTK_PHASE_CAPTURE);
  g_signal_connect(wheel_, "scroll-begin", G_CALLBACK(on_wheel), this);
  g_signal_connect(wheel_, "scroll", G_CALLBACK(on_wheel_step), this);
  // Keys come to the window first, which hands them to the browser control.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
}

GtkPageStandIn::~GtkPageStandIn() {
  end();
  g_object_unref(drawing_);
  g_object_unref(presses_);
  g_object_unref(wheel_);
}

PageArea GtkPageStandIn::area_of(int width, int height) const {
  return PageArea{width, height, gtk_widget_get_scale_factor(GTK_WIDGET(page_area_))};
}

std::optional<PageArea> GtkPageStandIn::area() {
  if (ended_) return std::nullopt;
  // A window shown with a size is laid out at once; what was added since
  // (the menu bar) is laid out here rather than in the loop's next frame.
  laying_out_ = true;
  // laying_out_ stops on_allocate from reporting a size during this forced layout; area() returns
  // the size itself instead.
  gtk_container_check_resize(GTK_CONTAINER(window_));
  laying_out_ = false;
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(page_area_), &allocation);
  // An unrealized widget or GTK's 1×1 placeholder allocation means there is no usable area yet.
  if (!gtk_widget_get_realized(GTK_WIDGET(page_area_)) || allocation.width <= 1 || allocation.height <= 1) {
    return std::nullopt;
  }
  // Remembered so that a later allocation of the same size is not reported again.
  reported_ = area_of(allocation.width, allocation.height);
  return reported_;
}

void GtkPageStandIn::show(const StandInScene& scene) {
  // A scene whose image is not a CairoStandInImage is ignored, and the previous scene stays.
  if (ended_ || dynamic_cast<const CairoStandInImage*>(scene.image.get()) == nullptr) return;
  scene_ = scene;
  gtk_widget_show(drawing_);
  gtk_widget_queue_draw(drawing_);
}

void GtkPageStandIn::end() {
  if (ended_) return;
  ended_ = true;
  // Handlers are disconnected before the widget is destroyed, so no callback reaches this object
  // afterwards.
  disconnect();
  gtk_widget_destroy(drawing_);
  scene_ = StandInScene{};
}

void GtkPageStandIn::disconnect() {
  g_signal_handlers_disconnect_by_data(page_area_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(drawing_, this);
  g_signal_handlers_disconnect_by_data(presses_, this);
  g_signal_handlers_disconnect_by_data(wheel_, this);
  // The controllers live until the destructor, but with no phase they see no more events.
  gtk_event_controller_set_propagation_phase(presses_, GTK_PHASE_NONE);
  gtk_event_controller_set_propagation_phase(wheel_, GTK_PHASE_NONE);
}

void GtkPageStandIn::on_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<GtkPageStandIn*>(data);
  const PageArea now = self->area_of(allocation->width, allocation->height);
  // Example: while area() forces layout, or when the new size equals the one last reported,
  // nothing is sent; 1-pixel sizes are never reported.
  if (self->laying_out_ || self->reported_ == now || now.width <= 1 || now.height <= 1) return;
  self->reported_ = now;
  self->on_event_(stand_in_event::AreaChanged{now});
}

void GtkPageStandIn::input() { on_event_(stand_in_event::UserInput{}); }

void GtkPageStandIn::on_press(GtkGestureMultiPress*, int, double, double, gpointer data) {
  static_cast<GtkPageStandIn*>(data)->input();
}

void GtkPageStandIn::on_wheel(GtkEventControllerScroll*, gpointer data) {
  static_cast<GtkPageStandIn*>(data)->input();
}

void GtkPageStandIn::on_wheel_step(GtkEventControllerScroll*, double, double, gpointer data) {
  static_cast<GtkPageStandIn*>(data)->input();
}

gboolean GtkPageStandIn::on_key(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkPageStandIn*>(data)->input();
  // FALSE lets the key go on to the window's own handling.
  return FALSE;
}

gboolean GtkPageStandIn::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<GtkPageStandIn*>(data);
  const StandInScene& scene = self->scene_;
  const auto* image = dynamic_cast<const CairoStandInImage*>(scene.image.get());
  if (image == nullptr) return FALSE;
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  fill(cr, scene.view, 0, 0, width, height);
  if (scene.strip_height > 0) {
    // The strip fills rows 0 to strip_height−2, and the line takes row strip_height−1. For
    // example, strip_height 40 gives strip rows 0–38 and the line on row 39.
    fill(cr, scene.strip, 0, 0, width, scene.strip_height - 1);
    fill(cr, scene.line, 0, scene.strip_height - 1, width, 1);
  }
  // One image pixel to one device pixel.
  const double scale = gtk_widget_get_scale_factor(widget);
  cairo_save(cr);
  // Widget coordinates are logical pixels; scaling by 1/scale makes image_x, image_y and the
  // surface count in device pixels. At a scale factor of 2, a 1600-pixel-wide image covers 800
  // logical pixels.
  cairo_scale(cr, 1 / scale, 1 / scale);
  cairo_set_source_surface(cr, image->surface(), scene.image_x, scene.image_y);
  // Nearest-neighbour sampling keeps the pixels sharp, without smoothing.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

}  // namespace velno::platform
