#include "platform/gtk_toolkit.hpp"

#include <gtk/gtk.h>

#include "platform/gtk_menus.hpp"
#include "platform/gtk_print_system.hpp"
#include "platform/gtk_window.hpp"
#include "platform/webkit_view.hpp"

namespace velno::platform {
namespace {

// A queued event waiting while another is handled (a dialog's nested loop)
// is looked at again after this delay rather than inside that handler.
constexpr guint kBusyRetryMs = 20;

class GtkToolkit final : public Toolkit {
 public:
  std::unique_ptr<AppMenus> build_menus(MenuCommandSink on_command) override {
    return std::make_unique<GtkAppMenus>(std::move(on_command));
  }

  std::expected<std::unique_ptr<Window>, std::string> create_window(const WindowSpec& setup) override {
    return std::make_unique<GtkAppWindow>(setup, window_sink_);
  }

  void attach_menus(Window& window, AppMenus& menus) override {
    auto* gtk_window = dynamic_cast<GtkAppWindow*>(&window);
    auto* gtk_menus = dynamic_cast<GtkAppMenus*>(&menus);
    if (gtk_window == nullptr || gtk_menus == nullptr) return;
    gtk_box_pack_start(gtk_window->content(), gtk_menus->bar(), FALSE, FALSE, 0);
  }

  std::unique_ptr<WebContext> create_web_context(const std::filesystem::path& data_folder,
                                                 SharedDocumentState document) override {
    return std::make_unique<WebKitContext>(data_folder, std::move(document));
  }

  std::expected<std::unique_ptr<BrowserView>, std::string> create_browser_view(
      Window& window, WebContext& context, BrowserViewSpec setup) override {
    auto* gtk_window = dynamic_cast<GtkAppWindow*>(&window);
    auto* webkit_context = dynamic_cast<WebKitContext*>(&context);
    if (gtk_window == nullptr || webkit_context == nullptr) {
      return std::unexpected("the browser control needs a GTK window and a WebKit context");
    }
    return std::make_unique<WebKitBrowserView>(*gtk_window, *webkit_context, std::move(setup));
  }

  void show_error_box(const std::string& text) override {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "velnoPDF");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  PrintSystem& print_system() override { return print_system_; }

  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    GFile* file = g_file_new_for_path(folder.c_str());
    gchar* uri = g_file_get_uri(file);
    GError* error = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &error) != 0;
    g_free(uri);
    g_object_unref(file);
    if (ok) return {};
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(std::move(message));
  }

  void wake() override { g_idle_add_full(G_PRIORITY_DEFAULT, on_wake, this, nullptr); }

  int run(std::function<void()> drain, WindowEventSink on_window_event) override {
    drain_ = std::move(drain);
    window_sink_ = std::move(on_window_event);
    wake();  // events queued before the loop ran
    gtk_main();
    return exit_code_;
  }

  void quit(int exit_code) override {
    exit_code_ = exit_code;
    gtk_main_quit();
  }

 private:
  static gboolean on_wake(gpointer data) {
    auto* self = static_cast<GtkToolkit*>(data);
    if (!self->drain_) return G_SOURCE_REMOVE;  // run() wakes again
    if (self->draining_) {
      g_timeout_add(kBusyRetryMs, on_wake, self);
      return G_SOURCE_REMOVE;
    }
    self->draining_ = true;
    self->drain_();
    self->draining_ = false;
    return G_SOURCE_REMOVE;
  }

  GtkPrintSystem print_system_;
  std::function<void()> drain_;
  WindowEventSink window_sink_;
  bool draining_ = false;
  int exit_code_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<Toolkit>, std::string> make_gtk_toolkit() {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  return std::make_unique<GtkToolkit>();
}

}  // namespace velno::platform
