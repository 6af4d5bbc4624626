/*
 * Wraps a GTK top-level window for the shell. The constructor builds the window, a vertical box
 * and the overlay page area, then connects the delete, configure, focus and scale signals; their
 * handlers turn these into window events sent through the shared EventGate. Sizes and positions go
 * to GTK in logical pixels, and events and geometry come back multiplied by the scale factor.
 * Dialogs also run through that gate, owned by this window. The destructor makes the gate forget
 * the window before disconnecting the handlers and destroying the widget.
 */
#include "platform/gtk_window.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/gtk_close_requests.hpp"
#include "platform/gtk_file_dialogs.hpp"
#include "platform/gtk_modal.hpp"
#include "platform/window_icon.hpp"

namespace velno::platform {
namespace {

// Saturating, as the toolkit takes whole logical pixels.
int logical(double value) {
  // NaN has no integer value, so it becomes 0; the clamp keeps lround in range, so 1e12 becomes
  // INT_MAX.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, double{INT_MIN}, double{INT_MAX})));
}

void add_work_area(std::vector<WorkArea>& areas, GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // A monitor whose work area is empty adds nothing.
  if (area.width <= 0 || area.height <= 0) return;
  areas.push_back({double(area.x), double(area.y), double(area.width), double(area.height)});
}

}  // namespace

std::vector<WorkArea> gtk_monitor_work_areas() {
  std::vector<WorkArea> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return areas;
  // The primary monitor is added first and skipped in the loop, so it appears once; with no
  // primary monitor, every monitor comes in the display's order.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (primary != nullptr) add_work_area(areas, primary);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != nullptr && monitor != primary) add_work_area(areas, monitor);
  }
  return areas;
}

GtkAppWindow::GtkAppWindow(const WindowSpec& setup, EventGate& gate) : gate_(gate) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Sinking the floating reference keeps the object alive past gtk_widget_destroy in the
  // destructor, until the final unref.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, setup.title.c_str());
  if (GdkPixbuf* icon = load_window_icon()) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  // With scale 2 the fallback default size is 400 × 300 logical pixels, which is 800 × 600 on the
  // device.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  if (setup.inner_size) {
    gtk_window_set_default_size(window_, logical(setup.inner_size->first), logical(setup.inner_size->second));
  } else {
    // 800 × 600 physical pixels.
    gtk_window_set_default_size(window_, 800 / scale, 600 / scale);
  }
  // The given size and position go to GTK as they are, only rounded and saturated by logical().
  if (setup.position) gtk_window_move(window_, logical(setup.position->first), logical(setup.position->second));

  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
  page_area_ = GTK_OVERLAY(gtk_overlay_new());
  // Expanding and filling at the end, the page area takes all height left after the menu bar,
  // which attach_menus packs at the start.
  gtk_box_pack_end(box_, GTK_WIDGET(page_area_), TRUE, TRUE, 0);

  if (setup.close_ends_its_dialogs) answer_close_over_grabs(window_);
  // Each handler gets this window as data, which lets the destructor disconnect them all at once
  // by that pointer.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
}

GtkAppWindow::~GtkAppWindow() {
  // The gate forgets the window first; the handlers are then disconnected so none runs on a
  // half-destroyed object while the widget is destroyed.
  gate_.forget(*this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

void GtkAppWindow::emit(WindowEvent&& event) { gate_.window_event_arrived(*this, std::move(event)); }

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // Also while disabled: the shell answers every close request (it brings
  // the window that holds this one to the front, or waits for a job).
  static_cast<GtkAppWindow*>(data)->emit(window_event::CloseRequested{});
  return TRUE;  // the shell decides; the window is never destroyed by the toolkit
}

bool GtkAppWindow::minimized() const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  // Where a desktop parks a minimised window is not where it stands.
  if (self->minimized()) return FALSE;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(self->window_, &x, &y);
  gtk_window_get_size(self->window_, &width, &height);
  const double s = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
  // Only changes are reported, and position and size separately: a resize from the left edge emits
  // both Moved and Resized. At scale 2, x = 100 goes out as 200.
  if (x != self->last_x_ || y != self->last_y_) {
    self->last_x_ = x;
    self->last_y_ = y;
    self->emit(window_event::Moved{x * s, y * s});
  }
  if (width != self->last_width_ || height != self->last_height_) {
    self->last_width_ = width;
    self->last_height_ = height;
    self->emit(window_event::Resized{width * s, height * s});
  }
  return FALSE;
}

gboolean GtkAppWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  // Both focus signals share this handler; the event's in field says which one fired.
  static_cast<GtkAppWindow*>(self)->emit(window_event::FocusChanged{event->in != 0});
  return FALSE;
}

void GtkAppWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkAppWindow*>(data);
  int width = 0, height = 0;
  gtk_window_get_size(self->window_, &width, &height);
  const double s = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
  // The new size is sent without updating the cached size, so a later configure with that size
  // still counts as a resize only if it differs from the last one cached.
  self->emit(window_event::ScaleChanged{width * s, height * s});
}

void GtkAppWindow::set_title(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

WindowGeometry GtkAppWindow::geometry() const {
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  const double s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // The values are read fresh from GTK, not from the cache that on_configure keeps.
  return WindowGeometry{x * s, y * s, width * s, height * s, s, gtk_window_is_maximized(window_) != 0,
                        minimized()};
}

void GtkAppWindow::maximize() { gtk_window_maximize(window_); }

void GtkAppWindow::set_enabled(bool enabled) {
  // Insensitive, the menu bar and the browser control take no pointer, key or drop.
  gtk_widget_set_sensitive(GTK_WIDGET(box_), enabled ? TRUE : FALSE);
}

void GtkAppWindow::present() { gtk_window_present(window_); }

bool GtkAppWindow::confirm(const std::string& text) {
  return run_message_box(gate_, window_, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL, text);
}

std::optional<std::filesystem::path> GtkAppWindow::choose_pdf_to_open(
    const std::string& title, const std::optional<std::filesystem::path>& start_folder) {
  return platform::choose_pdf_to_open(gate_, window_, title, start_folder);
}

std::optional<std::filesystem::path> GtkAppWindow::choose_pdf_save_path(const std::string& title,
                                                                        const std::filesystem::path& start_folder,
                                                                        const std::string& proposed_name) {
  return platform::choose_pdf_save_path(gate_, window_, title, start_folder, proposed_name);
}

std::optional<std::filesystem::path> GtkAppWindow::choose_folder(
    const std::string& title, const std::optional<std::filesystem::path>& start_folder) {
  return platform::choose_folder(gate_, window_, title, start_folder);
}

void GtkAppWindow::apply_theme(bool dark, bool /*focused: GTK draws the caption itself*/,
                               bool follow_desktop) {
  // The preference is the process's: WebKit's prefers-color-scheme reads it
  // too. Reset, it takes the desktop's value again and follows its changes.
  GtkSettings* settings = gtk_settings_get_default();
  if (follow_desktop) {
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  } else {
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  }
}

}  // namespace velno::platform
