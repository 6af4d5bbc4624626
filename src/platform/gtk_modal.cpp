/*
 * Wraps each GTK dialog run in a ModalSection that ends when the run returns, so held events are
 * let through only after the dialog closes.
 */
#include "platform/gtk_modal.hpp"

namespace velno::platform {

int run_modal_dialog(EventGate& gate, GtkDialog* dialog) {
  ModalSection modal(gate);
  return gtk_dialog_run(dialog);
}

int run_modal_native_dialog(EventGate& gate, GtkNativeDialog* dialog) {
  ModalSection modal(gate);
  return gtk_native_dialog_run(dialog);
}

bool run_message_box(EventGate& gate, GtkWindow* owner, GtkMessageType type, GtkButtonsType buttons,
                     const std::string& text) {
  // The text goes through "%s", so a % in it is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "velnoPDF");
  const int response = run_modal_dialog(gate, GTK_DIALOG(dialog));
  // gtk_dialog_run leaves the dialog alive, so it is destroyed here once the response is read.
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
}

}  // namespace velno::platform
