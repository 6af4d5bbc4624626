// The floor under the program's start-up: a bare GTK window with a WebKitGTK
// view that loads a one-line page, which posts one script message. It prints
// the same "[startup] <wall-clock ns> <phase>" marks as the program with
// VELNO_STARTUP_TRACE=1 and exits after the message.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace {

void mark(const char* phase) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "[startup] %lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
               phase);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  mark("message");
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  gtk_init(&argc, &argv);
  mark("toolkit");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ipc");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  mark("window");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<script>window.webkit.messageHandlers.ipc.postMessage('ready')</script>",
                            "about:blank");
  mark("browser");
  gtk_main();
  return 0;
}
