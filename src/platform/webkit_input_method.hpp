#pragma once
// The input method of a browser view: GTK's input method (whichever the
// desktop chose: IBus, Fcitx, XIM, the simple one) speaking to the view's
// top-level window.
//
// WebKit's own input method hands GTK the view's window. GTK's X Input
// Method module, which GTK picks by default for Japanese, Korean, Chinese and
// Thai locales when no other is set, asks for that window's X id, which turns
// the view's window into an X window of its own; from then on nothing the
// view draws reaches the screen unless WebKit composites (the page runs on,
// the screen stays as it was). The first text field a page focuses is
// enough. The top-level window already is an X window, so giving the input
// method that one keeps the view drawing; the cursor area is given in its
// coordinates.
#include <webkit2/webkit2.h>

namespace velno::platform {

// A new input method for `view`, to be handed to
// webkit_web_view_set_input_method_context (which takes its own reference;
// the caller unrefs the returned one). It forgets the window when the view
// is unrealized.
WebKitInputMethodContext* new_view_input_method(WebKitWebView* view);

}  // namespace velno::platform
