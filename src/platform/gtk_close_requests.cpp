#include "platform/gtk_close_requests.hpp"

namespace velno::platform {
namespace {

constexpr const char* kAnswerKey = "velno-answer-close-over-grabs";

bool belongs_to(GtkWindow* window, GtkWindow* target) {
  for (GtkWindow* w = window; w != nullptr; w = gtk_window_get_transient_for(w)) {
    if (w == target) return true;
  }
  return false;
}

// Ends the window holding the grab when it belongs to `target` (transient
// for it, directly or through other windows).
void end_grab_holder_of(GtkWindow* target, GtkWidget* grab) {
  GtkWidget* holder = gtk_widget_get_toplevel(grab);
  if (!GTK_IS_WINDOW(holder) || !belongs_to(GTK_WINDOW(holder), target)) return;
  if (GTK_IS_DIALOG(holder)) {
    // As if the dialog's own close button was used: a cancel.
    gtk_dialog_response(GTK_DIALOG(holder), GTK_RESPONSE_DELETE_EVENT);
    return;
  }
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(holder)); child != nullptr && GTK_IS_MENU(child)) {
    gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    return;
  }
  // A popup of the window's page (a list's choices): it goes with the window.
  gtk_grab_remove(grab);
  gtk_widget_hide(holder);
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE) {
    GtkWidget* target = gtk_get_event_widget(event);
    if (target != nullptr && GTK_IS_WINDOW(target) && g_object_get_data(G_OBJECT(target), kAnswerKey) != nullptr) {
      GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(target)));
      if (grab != nullptr && gtk_widget_get_toplevel(grab) != target) {
        end_grab_holder_of(GTK_WINDOW(target), grab);
        // Past the grab: the window's own close handler decides.
        g_object_ref(target);
        gtk_widget_event(target, event);
        g_object_unref(target);
        return;
      }
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void install_close_request_handler() { gdk_event_handler_set(on_event, nullptr, nullptr); }

void answer_close_over_grabs(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), kAnswerKey, GINT_TO_POINTER(1));
}

}  // namespace velno::platform
