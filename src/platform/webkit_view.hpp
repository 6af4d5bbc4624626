#pragma once
// Browser controls on WebKitGTK: one web context for the whole process and a
// web view per window.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/browser_view.hpp"
#include "platform/gtk_window.hpp"

namespace velno::platform {

class WebKitContext final : public WebContext {
 public:
  WebKitContext(const std::filesystem::path& data_folder, SchemeHandler scheme);
  ~WebKitContext() override;
  WebKitContext(const WebKitContext&) = delete;
  WebKitContext& operator=(const WebKitContext&) = delete;

  WebKitWebContext* context() const { return context_; }

 private:
  WebKitWebContext* context_ = nullptr;
  SchemeHandler scheme_;
};

class WebKitBrowserView final : public BrowserView {
 public:
  WebKitBrowserView(GtkAppWindow& window, WebKitContext& context, BrowserViewSpec setup);
  ~WebKitBrowserView() override;
  WebKitBrowserView(const WebKitBrowserView&) = delete;
  WebKitBrowserView& operator=(const WebKitBrowserView&) = delete;

  void evaluate_script(const std::string& script) override;
  void fit_to_window() override;

 private:
  void run_script(const std::string& script);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* drag, int, int, guint time, gpointer);
  static void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* drag, int, int, guint time, gpointer);
  static void on_drag_data(GtkWidget* widget, GdkDragContext* drag, int, int, GtkSelectionData* data,
                           guint, guint time, gpointer self);

  BrowserViewSpec spec_;
  GtkAppWindow& window_;
  EventGate& gate_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Scripts wait until the first page has loaded: before it commits they would
  // run in the empty document the page replaces, and after, until the page's
  // own scripts have run, they would miss the functions those declare.
  bool page_loaded_ = false;
  std::vector<std::string> waiting_scripts_;
};

}  // namespace velno::platform
