/*
 * Builds WebKitGTK browser controls: WebKitContext owns one web context with the program's data
 * and cache folders and the velno scheme, registered as secure and CORS-enabled. WebKitBrowserView
 * makes a view in that context inside the window's page area; its user content manager carries the
 * "ipc" message handler and the spec's start scripts. View signals pass page messages to the spec,
 * refuse other pages and new windows, hold scripts until the first load finishes, turn alert and
 * confirm into the window's message boxes and, when drops are routed, take dragged files from the
 * page. The destructor disconnects every handler before the view is destroyed.
 */
#include "platform/webkit_view.hpp"

#include <filesystem>
#include <string_view>

#include "base/app_info.hpp"
#include "base/startup_trace.hpp"
#include "platform/gtk_modal.hpp"
#include "platform/webkit_input_method.hpp"
#include "platform/webkit_scheme.hpp"

namespace velno::platform {
namespace {

constexpr const char* kScheme = "velno";
constexpr const char* kMessageHandler = "ipc";

}  // namespace

WebKitContext::WebKitContext(const std::filesystem::path& data_folder, SchemeHandler scheme)
    : scheme_(std::move(scheme)) {
  const std::string data = data_folder.string();
  const std::string cache = (data_folder / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context keeps the data manager, so this reference is no longer needed.
  g_object_unref(data_manager);

  // The handler's pointer is the member scheme_, valid for as long as this object; no destroy
  // function is given, and the destructor drops the context.
  webkit_web_context_register_uri_scheme(
      context_, kScheme,
      [](WebKitURISchemeRequest* request, gpointer handler) {
        answer_scheme_request(request, *static_cast<const SchemeHandler*>(handler));
      },
      &scheme_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

WebKitContext::~WebKitContext() { g_object_unref(context_); }

WebKitBrowserView::WebKitBrowserView(GtkAppWindow& window, WebKitContext& context, BrowserViewSpec setup)
    : spec_(std::move(setup)), window_(window), gate_(window.gate()) {
  content_ = webkit_user_content_manager_new();
  // The "::ipc" detail matches kMessageHandler, so only messages posted to
  // window.webkit.messageHandlers.ipc arrive here.
  g_signal_connect(content_, "script-message-received::ipc", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content_, kMessageHandler);
  for (const std::string& source : spec_.init_scripts) {
    // Top frame only and at document start, so each script runs in every page load before the
    // page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  // spec_.browser_arguments: WebKitGTK takes no browser switches.

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.context(),
                                       "user-content-manager", content_, nullptr));
  // Sinks the floating reference so view_ is owned here; the destructor destroys the widget, then
  // drops this reference.
  g_object_ref_sink(view_);
  // Field focus must not turn the view's window into an X window of its own
  // (webkit_input_method.hpp).
  WebKitInputMethodContext* input_method = new_view_input_method(view_);
  webkit_web_view_set_input_method_context(view_, input_method);
  // The view took its own reference to the input method.
  g_object_unref(input_method);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  // Without a drop handler or window drops, no drag handler is connected and WebKit's own drag
  // handling applies.
  if (spec_.on_drop || spec_.drops_to_window) {
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  }
  gtk_container_add(GTK_CONTAINER(window.page_area()), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // The page is the window's whole content: keys typed into the window go to
  // it from the start, not only after a click into it.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  // The load starts only after every handler is connected, so decide-policy and load-changed see
  // the first page.
  webkit_web_view_load_uri(view_, spec_.page_address.c_str());
}

WebKitBrowserView::~WebKitBrowserView() {
  // Disconnected first, so signals emitted while the view is torn down never call into this
  // object.
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
}

void WebKitBrowserView::run_script(const std::string& script) {
  // No callback is given: the result and any error of the script are ignored. The explicit length
  // keeps the whole string.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebKitBrowserView::evaluate_script(const std::string& script) {
  // Before the first load finishes, scripts queue and later run in the order given; afterwards
  // they run at once.
  if (page_loaded_) {
    run_script(script);
  } else {
    waiting_scripts_.push_back(script);
  }
}

void WebKitBrowserView::fit_to_window() {
  // The window's box gives the control the whole area below the menu bar.
  gtk_widget_queue_resize(GTK_WIDGET(view_));
}

void WebKitBrowserView::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebKitBrowserView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only posted strings reach the dispatcher; objects, numbers and other values are dropped.
  if (!jsc_value_is_string(value)) return;
  // As bytes, so that a NUL inside the posted string reaches the dispatcher
  // instead of cutting the text short there.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return;
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  mark_page_message(std::string_view(text, size));
  const char* page = webkit_web_view_get_uri(self->view_);
  // The view's current URI goes along so the dispatcher sees which page sent the message; with
  // none it gets an empty text.
  self->spec_.on_message(std::string_view(text, size), page != nullptr ? page : "");
  g_bytes_unref(bytes);
}

gboolean WebKitBrowserView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer) {
  // Other decisions, such as responses, get WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a same-window navigation to an own page is allowed: a window.open or target="_blank" link
  // to a velno page is refused too.
  if (uri != nullptr && is_own_page_uri(uri) && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  // Another page, or a new window: refused.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebKitBrowserView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitBrowserView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) mark_startup("load-committed");
  if (event == WEBKIT_LOAD_FINISHED) mark_startup("load-finished");
  // Only the first finished load flushes the queue; later loads, reloads included, change nothing
  // here, and scripts after that run at once.
  if (event != WEBKIT_LOAD_FINISHED || self->page_loaded_) return;
  self->page_loaded_ = true;
  for (const std::string& script : self->waiting_scripts_) self->run_script(script);
  self->waiting_scripts_.clear();
}

// The page's alert and confirm boxes are our own message boxes, owned by the
// page's window, instead of the browser's "JavaScript - velno://..." box.
gboolean WebKitBrowserView::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WebKitBrowserView*>(data);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // With no top-level window the box gets no owner.
  GtkWindow* owner = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  const char* message = webkit_script_dialog_get_message(dialog);
  const std::string text = message != nullptr ? message : "";
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      // TRUE means the dialog is handled, so WebKit shows no box of its own.
      run_message_box(self->gate_, owner, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(
          dialog, run_message_box(self->gate_, owner, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text));
      return TRUE;
    default:
      return FALSE;  // the page asks nothing else of the browser
  }
}

// With a drop handler, or drops that go to the window, the page never sees
// dragged files: every drag signal stops here, before the browser's own handling.
gboolean WebKitBrowserView::on_drag_motion(GtkWidget* widget, GdkDragContext* drag, int, int, guint time,
                                           gpointer) {
  // A disabled window takes no drop.
  gdk_drag_status(drag, gtk_widget_is_sensitive(widget) ? GDK_ACTION_COPY : GdkDragAction{}, time);
  // Stopping the emission keeps WebKit's own drag handler from running, so the page sees no drag.
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void WebKitBrowserView::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean WebKitBrowserView::on_drag_drop(GtkWidget* widget, GdkDragContext* drag, int, int, guint time,
                                         gpointer) {
  // Asks the source for its URI list; the data arrives later in on_drag_data.
  gtk_drag_get_data(widget, drag, gdk_atom_intern_static_string("text/uri-list"), time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void WebKitBrowserView::on_drag_data(GtkWidget* widget, GdkDragContext* drag, int, int,
                                     GtkSelectionData* data, guint, guint time, gpointer user) {
  auto* self = static_cast<WebKitBrowserView*>(user);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::filesystem::path> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // URIs that are not local files give null and are skipped.
      if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(file);
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  // Taken only with at least one local path and an enabled widget: a drop of web links alone is
  // refused.
  const bool taken = !paths.empty() && gtk_widget_is_sensitive(widget);
  // Delete is FALSE, so the source keeps its files; the drop is copy-only.
  gtk_drag_finish(drag, taken, FALSE, time);
  if (!taken) return;
  // The drop handler gets all the paths at once; the window instead gets one FileDropped per path,
  // in order.
  if (!self->spec_.drops_to_window) {
    self->spec_.on_drop(paths);
    return;
  }
  for (std::filesystem::path& path : paths) {
    self->gate_.window_event_arrived(self->window_, window_event::FileDropped{std::move(path)});
  }
}

}  // namespace velno::platform
