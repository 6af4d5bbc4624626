/*
 * Defines a GObject subclass of WebKit's input method context. It forwards WebKit's calls to a GTK
 * multi-context input method and relays that input method's signals back as the context's own
 * WebKit signals. The object holds a weak pointer to its web view and gives the view's top-level
 * window to the input method as its client. That window is refreshed on each key and each
 * focus-in, and dropped when the view is unrealized. Surrounding text from WebKit is copied and
 * kept for the input method to ask for later. new_view_input_method is the one place that sets the
 * view.
 */
#include "platform/webkit_input_method.hpp"

#include <gtk/gtk.h>

#include <cstring>
#include <utility>

namespace velno::platform {
namespace {

// parent_instance must come first, so a pointer to this struct is also a valid pointer to the
// WebKit context.
struct VelnoViewInputMethod {
  WebKitInputMethodContext parent_instance;
  // Owned: created in instance_init and released in dispose.
  GtkIMContext* im;
  GtkWidget* view;    // not held: cleared when the view goes
  GdkWindow* client;  // the window the input method has now, or null
  // The text around the cursor as WebKit last gave it, for an input method
  // that asks for it.
  gchar* surrounding;
  // Byte length of surrounding, not counting the terminator.
  gint surrounding_length;
  // Byte index of the cursor within surrounding, clamped to its length.
  gint cursor_index;
};

struct VelnoViewInputMethodClass {
  WebKitInputMethodContextClass parent_class;
};

// Set in class_init. dispose and finalize chain up through it.
gpointer parent_class = nullptr;

// A plain cast is enough because parent_instance is the first member.
VelnoViewInputMethod* self_of(gpointer object) { return reinterpret_cast<VelnoViewInputMethod*>(object); }

void set_client(VelnoViewInputMethod* self, GdkWindow* window) {
  // Returns early when the window is unchanged, so the input method is not told the same window on
  // every key press.
  if (window == self->client) return;
  self->client = window;
  gtk_im_context_set_client_window(self->im, window);
}

// The view's top-level window, once it exists.
void attach(VelnoViewInputMethod* self) {
  GdkWindow* window = nullptr;
  if (self->view != nullptr) {
    // Until the view is inside a realized window, no window is found and the client is cleared.
    GtkWidget* top = gtk_widget_get_toplevel(self->view);
    if (gtk_widget_is_toplevel(top) && gtk_widget_get_realized(top)) window = gtk_widget_get_window(top);
  }
  set_client(self, window);
}

// This stops the input method keeping a window that is going away. attach sets the client again at
// the next key or focus-in.
void on_view_unrealize(GtkWidget*, gpointer data) { set_client(self_of(data), nullptr); }

// Each of these turns a GTK input method signal into the matching WebKit context signal, emitted
// on this object.
void on_commit(GtkIMContext*, const char* text, gpointer data) { g_signal_emit_by_name(data, "committed", text); }
void on_preedit_start(GtkIMContext*, gpointer data) { g_signal_emit_by_name(data, "preedit-started"); }
void on_preedit_changed(GtkIMContext*, gpointer data) { g_signal_emit_by_name(data, "preedit-changed"); }
void on_preedit_end(GtkIMContext*, gpointer data) { g_signal_emit_by_name(data, "preedit-finished"); }

// Answers from the copy that notify_surrounding stored, or from an empty string before WebKit has
// sent any.
gboolean on_retrieve_surrounding(GtkIMContext* im, gpointer data) {
  VelnoViewInputMethod* self = self_of(data);
  gtk_im_context_set_surrounding(im, self->surrounding != nullptr ? self->surrounding : "", self->surrounding_length,
                                 self->cursor_index);
  return TRUE;
}

gboolean on_delete_surrounding(GtkIMContext*, int offset, int n_chars, gpointer data) {
  // WebKit's signal takes an unsigned count, so a negative count from the input method becomes 0.
  g_signal_emit_by_name(data, "delete-surrounding", offset, static_cast<guint>(n_chars < 0 ? 0 : n_chars));
  return TRUE;
}

// Any WebKit purpose without a GTK counterpart falls back to free form.
GtkInputPurpose gtk_purpose(WebKitInputPurpose purpose) {
  switch (purpose) {
    case WEBKIT_INPUT_PURPOSE_DIGITS: return GTK_INPUT_PURPOSE_DIGITS;
    case WEBKIT_INPUT_PURPOSE_NUMBER: return GTK_INPUT_PURPOSE_NUMBER;
    case WEBKIT_INPUT_PURPOSE_PHONE: return GTK_INPUT_PURPOSE_PHONE;
    case WEBKIT_INPUT_PURPOSE_URL: return GTK_INPUT_PURPOSE_URL;
    case WEBKIT_INPUT_PURPOSE_EMAIL: return GTK_INPUT_PURPOSE_EMAIL;
    case WEBKIT_INPUT_PURPOSE_PASSWORD: return GTK_INPUT_PURPOSE_PASSWORD;
    default: return GTK_INPUT_PURPOSE_FREE_FORM;
  }
}

GtkInputHints gtk_hints(WebKitInputHints hints) {
  constexpr std::pair<WebKitInputHints, GtkInputHints> kHints[] = {
      {WEBKIT_INPUT_HINT_SPELLCHECK, GTK_INPUT_HINT_SPELLCHECK},
      {WEBKIT_INPUT_HINT_LOWERCASE, GTK_INPUT_HINT_LOWERCASE},
      {WEBKIT_INPUT_HINT_UPPERCASE_CHARS, GTK_INPUT_HINT_UPPERCASE_CHARS},
      {WEBKIT_INPUT_HINT_UPPERCASE_WORDS, GTK_INPUT_HINT_UPPERCASE_WORDS},
      {WEBKIT_INPUT_HINT_UPPERCASE_SENTENCES, GTK_INPUT_HINT_UPPERCASE_SENTENCES},
      {WEBKIT_INPUT_HINT_INHIBIT_OSK, GTK_INPUT_HINT_INHIBIT_OSK},
  };
  // Each WebKit hint bit that is set adds its GTK bit: SPELLCHECK with LOWERCASE gives GTK's
  // SPELLCHECK | LOWERCASE. Hints not in the table are dropped.
  unsigned result = GTK_INPUT_HINT_NONE;
  for (const auto& [ours, theirs] : kHints) {
    if ((static_cast<unsigned>(hints) & static_cast<unsigned>(ours)) != 0) result |= static_cast<unsigned>(theirs);
  }
  return static_cast<GtkInputHints>(result);
}

// Connected in instance_init to the context's own property notifications, so the GTK input method
// follows each change WebKit makes.
void on_purpose_changed(GObject* object, GParamSpec*, gpointer) {
  auto* context = WEBKIT_INPUT_METHOD_CONTEXT(object);
  g_object_set(self_of(object)->im, "input-purpose",
               gtk_purpose(webkit_input_method_context_get_input_purpose(context)), nullptr);
}

void on_hints_changed(GObject* object, GParamSpec*, gpointer) {
  auto* context = WEBKIT_INPUT_METHOD_CONTEXT(object);
  g_object_set(self_of(object)->im, "input-hints", gtk_hints(webkit_input_method_context_get_input_hints(context)),
               nullptr);
}

void set_enable_preedit(WebKitInputMethodContext* context, gboolean enabled) {
  gtk_im_context_set_use_preedit(self_of(context)->im, enabled);
}

// The preedit text with its underlines in character offsets, as the input
// method's attributes mark them.
void get_preedit(WebKitInputMethodContext* context, gchar** text, GList** underlines, guint* cursor_offset) {
  VelnoViewInputMethod* self = self_of(context);
  gchar* preedit = nullptr;
  PangoAttrList* attributes = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(self->im, &preedit, &attributes, &cursor);
  if (underlines != nullptr) {
    *underlines = nullptr;
    // Pango marks underlines by byte range, but WebKit wants character offsets. Each range is
    // clamped to the string and converted: in "é1", bytes 0 to 2 become characters 0 to 1.
    const auto bytes = static_cast<gint>(std::strlen(preedit));
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    // The iterator visits each run over which the attributes stay the same. Runs with no
    // underline, or with PANGO_UNDERLINE_NONE, are skipped; continue in a do-while still goes on
    // to pango_attr_iterator_next.
    do {
      PangoAttribute* underline = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE);
      if (underline == nullptr || reinterpret_cast<PangoAttrInt*>(underline)->value == PANGO_UNDERLINE_NONE) continue;
      gint start = 0, end = 0;
      pango_attr_iterator_range(it, &start, &end);
      start = CLAMP(start, 0, bytes);
      end = CLAMP(end, start, bytes);
      WebKitInputMethodUnderline* line = webkit_input_method_underline_new(
          static_cast<guint>(g_utf8_pointer_to_offset(preedit, preedit + start)),
          static_cast<guint>(g_utf8_pointer_to_offset(preedit, preedit + end)));
      if (PangoAttribute* colour = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE_COLOR)) {
        const PangoColor& c = reinterpret_cast<PangoAttrColor*>(colour)->color;
        // Pango colour channels run from 0 to 65535 and GdkRGBA wants 0 to 1. Alpha is always
        // opaque.
        const GdkRGBA rgba{c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0};
        webkit_input_method_underline_set_color(line, &rgba);
      }
      *underlines = g_list_prepend(*underlines, line);
    } while (pango_attr_iterator_next(it));
    // Underlines are prepended and then reversed, which keeps iteration order at linear cost.
    pango_attr_iterator_destroy(it);
    *underlines = g_list_reverse(*underlines);
  }
  // The attribute list is freed in every case. The caller owns the string only when it asked for
  // it.
  pango_attr_list_unref(attributes);
  // A negative cursor from the input method becomes 0.
  if (cursor_offset != nullptr) *cursor_offset = static_cast<guint>(cursor < 0 ? 0 : cursor);
  if (text != nullptr) {
    *text = preedit;
  } else {
    g_free(preedit);
  }
}

gboolean filter_key_event(WebKitInputMethodContext* context, GdkEventKey* event) {
  VelnoViewInputMethod* self = self_of(context);
  // Refreshes the client window first, since the view may have been realized or moved to another
  // window since the last call.
  attach(self);
  return gtk_im_context_filter_keypress(self->im, event);
}

void notify_focus_in(WebKitInputMethodContext* context) {
  VelnoViewInputMethod* self = self_of(context);
  // The same refresh as for keys, done before the input method is told it has focus.
  attach(self);
  gtk_im_context_focus_in(self->im);
}

void notify_focus_out(WebKitInputMethodContext* context) { gtk_im_context_focus_out(self_of(context)->im); }

// WebKit gives the area in the view's coordinates; the input method's window
// is the top-level one.
void notify_cursor_area(WebKitInputMethodContext* context, int x, int y, int width, int height) {
  VelnoViewInputMethod* self = self_of(context);
  if (self->view == nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(self->view);
  int top_x = x, top_y = y;
  // When the translation fails, the input method keeps its previous cursor location.
  if (!gtk_widget_translate_coordinates(self->view, top, x, y, &top_x, &top_y)) return;
  const GdkRectangle area{top_x, top_y, width, height};
  gtk_im_context_set_cursor_location(self->im, &area);
}

void notify_surrounding(WebKitInputMethodContext* context, const gchar* text, guint length, guint cursor_index,
                        guint) {
  VelnoViewInputMethod* self = self_of(context);
  // The previous copy is freed before each replacement, so only the latest surrounding text is
  // kept.
  g_free(self->surrounding);
  // A length of (guint)-1 means the text ends at its NUL: "abc" sent that way stores 3 bytes. The
  // cursor is then clamped to the stored length.
  const gsize size = text == nullptr ? 0 : length == static_cast<guint>(-1) ? std::strlen(text) : length;
  self->surrounding = g_strndup(text != nullptr ? text : "", size);
  self->surrounding_length = static_cast<gint>(size);
  self->cursor_index = static_cast<gint>(MIN(static_cast<gsize>(cursor_index), size));
  // Passed on at once, and also kept for later retrieve-surrounding requests.
  gtk_im_context_set_surrounding(self->im, self->surrounding, self->surrounding_length, self->cursor_index);
}

void reset(WebKitInputMethodContext* context) { gtk_im_context_reset(self_of(context)->im); }

void instance_init(GTypeInstance* instance, gpointer) {
  VelnoViewInputMethod* self = self_of(instance);
  // The multi-context chooses among the GTK input modules that are installed.
  self->im = gtk_im_multicontext_new();
  g_signal_connect(self->im, "commit", G_CALLBACK(on_commit), self);
  g_signal_connect(self->im, "preedit-start", G_CALLBACK(on_preedit_start), self);
  g_signal_connect(self->im, "preedit-changed", G_CALLBACK(on_preedit_changed), self);
  g_signal_connect(self->im, "preedit-end", G_CALLBACK(on_preedit_end), self);
  g_signal_connect(self->im, "retrieve-surrounding", G_CALLBACK(on_retrieve_surrounding), self);
  g_signal_connect(self->im, "delete-surrounding", G_CALLBACK(on_delete_surrounding), self);
  // The data is null for these two handlers: each gets the context as the object emitting the
  // notification.
  g_signal_connect(self, "notify::input-purpose", G_CALLBACK(on_purpose_changed), nullptr);
  g_signal_connect(self, "notify::input-hints", G_CALLBACK(on_hints_changed), nullptr);
}

void dispose(GObject* object) {
  VelnoViewInputMethod* self = self_of(object);
  if (self->view != nullptr) {
    // Drops the unrealize handler set in new_view_input_method and the weak pointer, so the view's
    // destruction no longer writes into this object.
    g_signal_handlers_disconnect_by_data(self->view, self);
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  if (self->im != nullptr) {
    // The client window is cleared before the input method is released.
    set_client(self, nullptr);
    // Handlers are removed before the unref, so that if other references keep the input method
    // alive, its signals do not reach a disposed object.
    g_signal_handlers_disconnect_by_data(self->im, self);
    g_clear_object(&self->im);
  }
  // dispose may run more than once. Each step above checks for null and nulls what it released, so
  // a second pass does nothing.
  G_OBJECT_CLASS(parent_class)->dispose(object);
}

void finalize(GObject* object) {
  // surrounding may still be null here, which g_free accepts.
  g_free(self_of(object)->surrounding);
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void class_init(gpointer klass, gpointer) {
  parent_class = g_type_class_peek_parent(klass);
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = dispose;
  object_class->finalize = finalize;
  WebKitInputMethodContextClass* context_class = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  context_class->set_enable_preedit = set_enable_preedit;
  context_class->get_preedit = get_preedit;
  context_class->filter_key_event = filter_key_event;
  context_class->notify_focus_in = notify_focus_in;
  context_class->notify_focus_out = notify_focus_out;
  context_class->notify_cursor_area = notify_cursor_area;
  context_class->notify_surrounding = notify_surrounding;
  context_class->reset = reset;
}

GType view_input_method_type() {
  // The function-local static registers the type once, on first use; C++ runs that initialisation
  // once even across threads.
  static const GType type = g_type_register_static_simple(
      WEBKIT_TYPE_INPUT_METHOD_CONTEXT, "VelnoViewInputMethod", sizeof(VelnoViewInputMethodClass), class_init,
      sizeof(VelnoViewInputMethod), instance_init, GTypeFlags{});
  return type;
}

}  // namespace

WebKitInputMethodContext* new_view_input_method(WebKitWebView* view) {
  // The weak pointer added below nulls view if the view is destroyed first. Every use of view
  // checks for that.
  auto* self = self_of(g_object_new(view_input_method_type(), nullptr));
  self->view = GTK_WIDGET(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));
  // Connected with self as its data, so dispose can find and remove it by that data.
  g_signal_connect(view, "unrealize", G_CALLBACK(on_view_unrealize), self);
  return WEBKIT_INPUT_METHOD_CONTEXT(self);
}

}  // namespace velno::platform
