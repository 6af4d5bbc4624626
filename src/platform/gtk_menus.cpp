/*
 * Builds the same menu model twice, once under the menu bar and once under a context menu, and
 * records every item by key, so set_label and set_enabled change both copies. Activating a command
 * item calls on_command_ with its key through an Activation record. The context menu is attached
 * to the first window it is shown for and opens at the pointer.
 */
#include "platform/gtk_menus.hpp"

#include <memory>
#include <string>

#include "app/menu_model.hpp"
#include "i18n/i18n.hpp"
#include "platform/gtk_window.hpp"

namespace velno::platform {

GtkAppMenus::GtkAppMenus(Toolkit::MenuCommandSink on_command) : on_command_(std::move(on_command)) {
  bar_ = gtk_menu_bar_new();
  context_ = gtk_menu_new();
  // Sinks the floating references, so both trees stay owned here until the destructor whether or
  // not a window holds the bar.
  g_object_ref_sink(bar_);
  g_object_ref_sink(context_);
  fill(GTK_MENU_SHELL(bar_), menu_bar_tree());
  fill(GTK_MENU_SHELL(context_), menu_bar_tree());
  gtk_widget_show_all(bar_);
  gtk_widget_show_all(context_);
}

GtkAppMenus::~GtkAppMenus() {
  gtk_widget_destroy(context_);
  g_object_unref(context_);
  g_object_unref(bar_);
}

void GtkAppMenus::fill(GtkMenuShell* shell, std::span<const MenuEntry> entries) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::separator) {
      // Separators get no key and cannot be changed later.
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = gtk_menu_item_new_with_label(tr(entry.key).c_str());
    gtk_widget_set_sensitive(item, entry.enabled_at_start ? TRUE : FALSE);
    if (entry.kind == MenuEntry::Kind::submenu) {
      GtkWidget* submenu = gtk_menu_new();
      fill(GTK_MENU_SHELL(submenu), entry.children);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      // Each Activation lives in activations_ as long as the menus do, so the pointer handed to
      // the signal stays valid; unique_ptr keeps its address fixed while the vector grows.
      auto& activation = activations_.emplace_back(std::make_unique<Activation>(this, entry.key));
      g_signal_connect(item, "activate", G_CALLBACK(on_activate), activation.get());
    }
    // Submenu items are recorded too, so their labels and sensitivity follow set_label and
    // set_enabled.
    entries_[entry.key].push_back(item);
    gtk_menu_shell_append(shell, item);
  }
}

void GtkAppMenus::on_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  activation->menus->on_command_(activation->key);
}

void GtkAppMenus::set_label(std::string_view key, const std::string& text) {
  // A key with no items is ignored.
  if (auto it = entries_.find(key); it != entries_.end()) {
    for (GtkWidget* item : it->second) gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
  }
}

void GtkAppMenus::set_enabled(std::string_view key, bool enabled) {
  if (auto it = entries_.find(key); it != entries_.end()) {
    for (GtkWidget* item : it->second) gtk_widget_set_sensitive(item, enabled ? TRUE : FALSE);
  }
}

void GtkAppMenus::show_context_menu(Window& owner) {
  auto* window = dynamic_cast<GtkAppWindow*>(&owner);
  // Only windows of this toolkit can show the menu; for any other window nothing happens.
  if (window == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(window->widget());
  if (!context_attached_) {
    gtk_menu_attach_to_widget(GTK_MENU(context_), widget, nullptr);
    context_attached_ = true;
  }
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // Without a window or a pointer device there is no position to open at, so no menu opens.
  if (gdk_window == nullptr || pointer == nullptr) return;
  int x = 0, y = 0;
  gdk_window_get_device_position(gdk_window, pointer, &x, &y, nullptr);
  // A 1×1 rectangle at the pointer, with north-west gravity on both sides, puts the menu's
  // top-left corner at the pointer.
  const GdkRectangle at{x, y, 1, 1};
  // The page asks for the menu after its own event has been handled, so GTK
  // has no current event to take the pointer's grab from: the menu gets a
  // secondary-button press of the pointer, here and now, as its trigger.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // The event holds its own reference to the window, which gdk_event_free releases.
  trigger->button.window = GDK_WINDOW(g_object_ref(gdk_window));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = x;
  trigger->button.y = y;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(context_), gdk_window, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);  // releases the window too
}

}  // namespace velno::platform
