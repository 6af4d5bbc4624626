#pragma once
// Running a GTK dialog modally, inside a ModalSection of the toolkit's event
// gate: while it is open the program handles no window or application event
// (they wait and follow it in order). Every dialog of ours goes through one of
// these. Never call them with the document lock held or a PDFium instance
// alive: the nested loop serves the page, which takes both.
#include <gtk/gtk.h>

#include <string>

#include "platform/event_gate.hpp"

namespace velno::platform {

// gtk_dialog_run inside a modal section; returns the response.
int run_modal_dialog(EventGate& gate, GtkDialog* dialog);
// gtk_native_dialog_run inside a modal section; returns the response.
int run_modal_native_dialog(EventGate& gate, GtkNativeDialog* dialog);

// A message box with the caption "velnoPDF", owned by `owner` (none when
// null); true exactly when the user chose OK (or Yes).
bool run_message_box(EventGate& gate, GtkWindow* owner, GtkMessageType type, GtkButtonsType buttons,
                     const std::string& text);

}  // namespace velno::platform
