#include "platform/gtk_toolkit.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>

#include "platform/event_gate.hpp"
#include "platform/gio_pdf_viewer.hpp"
#include "platform/gtk_close_requests.hpp"
#include "platform/gtk_menus.hpp"
#include "platform/gtk_modal.hpp"
#include "platform/gtk_page_stand_in.hpp"
#include "platform/gtk_print_system.hpp"
#include "platform/gtk_window.hpp"
#include "platform/webkit_painting.hpp"
#include "platform/webkit_view.hpp"

namespace velno::platform {
namespace {

// What WebKit reads to tell a dark desktop: GTK's dark preference, its theme
// and the theme asked for in the environment.
std::string gtk_desktop_appearance() {
  std::string facts;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    facts = std::string(prefer_dark ? "dark" : "light") + " theme=" + (theme != nullptr ? theme : "");
    g_free(theme);
  }
  const char* asked = std::getenv("GTK_THEME");
  facts += std::string(" GTK_THEME=") + (asked != nullptr ? asked : "");
  return facts;
}

class GtkToolkit final : public Toolkit {
 public:
  GtkToolkit() : gate_([this] { g_idle_add_full(G_PRIORITY_DEFAULT, on_flush, this, nullptr); }) {}

  std::unique_ptr<AppMenus> build_menus(MenuCommandSink on_command) override {
    return std::make_unique<GtkAppMenus>(std::move(on_command));
  }

  std::expected<std::unique_ptr<Window>, std::string> create_window(const WindowSpec& setup) override {
    return std::make_unique<GtkAppWindow>(setup, gate_);
  }

  std::vector<WorkArea> monitor_work_areas() override { return gtk_monitor_work_areas(); }

  void attach_menus(Window& window, AppMenus& menus) override {
    auto* gtk_window = dynamic_cast<GtkAppWindow*>(&window);
    auto* gtk_menus = dynamic_cast<GtkAppMenus*>(&menus);
    if (gtk_window == nullptr || gtk_menus == nullptr) return;
    gtk_box_pack_start(gtk_window->content(), gtk_menus->bar(), FALSE, FALSE, 0);
  }

  std::unique_ptr<WebContext> create_web_context(const std::filesystem::path& data_folder,
                                                 SchemeHandler scheme) override {
    return std::make_unique<WebKitContext>(data_folder, std::move(scheme));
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

  std::unique_ptr<PageStandIn> create_page_stand_in(Window& window, StandInEventSink on_event) override {
    auto* gtk_window = dynamic_cast<GtkAppWindow*>(&window);
    // Composited, the page's first frame shows some frames after the page
    // says it is drawn: the window would show the empty control between.
    if (gtk_window == nullptr || webkit_composites(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"))) return nullptr;
    return std::make_unique<GtkPageStandIn>(*gtk_window, std::move(on_event));
  }

  std::string desktop_appearance() override { return gtk_desktop_appearance(); }

  void show_error_box(const std::string& text) override {
    run_message_box(gate_, nullptr, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, text);
  }

  print::PrintSystem& print_system() override { return print_system_; }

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

  std::expected<void, ViewerLaunchError> open_in_default_pdf_viewer(const std::filesystem::path& file) override {
    return launch_default_pdf_viewer(file);
  }

  // g_idle_add may be called from any thread.
  void wake() override { g_idle_add_full(G_PRIORITY_DEFAULT, on_wake, this, nullptr); }

  int run(std::function<void()> handle_application_event, WindowEventSink on_window_event) override {
    gate_.start(std::move(handle_application_event), std::move(on_window_event));
    gtk_main();
    return exit_code_;
  }

  void quit(int exit_code) override {
    exit_code_ = exit_code;
    gate_.stop();
    gtk_main_quit();
  }

 private:
  static gboolean on_wake(gpointer data) {
    static_cast<GtkToolkit*>(data)->gate_.application_event_arrived();
    return G_SOURCE_REMOVE;
  }
  static gboolean on_flush(gpointer data) {
    static_cast<GtkToolkit*>(data)->gate_.flush();
    return G_SOURCE_REMOVE;
  }

  EventGate gate_;  // before the print system, whose dialog runs through it
  GtkPrintSystem print_system_{gate_};
  int exit_code_ = 0;
};

bool is_unset(const char* value) { return value == nullptr || *value == '\0'; }


// For a Japanese, Chinese, Korean or Thai locale GTK takes the X input method
// unless told otherwise. With no input method server to talk to (none named
// in XMODIFIERS), every key typed into the page is held there: the page
// takes no more keys or clicks. Without a server the plain input method does
// the same work; one named by the user (GTK_IM_MODULE, their GTK settings) or
// a server named in XMODIFIERS is left as it is.
void use_plain_input_method_without_a_server() {
  if (!is_unset(std::getenv("GTK_IM_MODULE"))) return;
  const char* modifiers = std::getenv("XMODIFIERS");
  if (!is_unset(modifiers) && std::strstr(modifiers, "@im=") != nullptr &&
      std::strstr(modifiers, "@im=none") == nullptr) {
    return;
  }
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  gchar* chosen = nullptr;
  g_object_get(settings, "gtk-im-module", &chosen, nullptr);
  const bool user_choice = !is_unset(chosen);
  g_free(chosen);
  if (!user_choice) g_object_set(settings, "gtk-im-module", "gtk-im-context-simple", nullptr);
}

}  // namespace

std::expected<std::unique_ptr<Toolkit>, std::string> make_gtk_toolkit() {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  use_plain_input_method_without_a_server();
  install_close_request_handler();
  return std::make_unique<GtkToolkit>();
}

}  // namespace velno::platform
