// The floor under the program's start-up: a bare GTK window with a WebKitGTK
// view that loads a page of one line of text, which also posts one script
// message. It prints the same "[startup] <wall-clock ns> <phase>" marks as the
// program with VELNO_STARTUP_TRACE=1 and runs until it is ended.
//   bench-startup-floor [<x> <y> <height> <text>]
// paints <text> in bold sans-serif <height> px high with its box's top-left
// corner at (<x>, <y>) of the window, where the program shows its page's first
// line; without them, "velnoPDF" at the top-left.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void mark(const char* phase) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "[startup] %lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
               phase);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { mark("message"); }

std::string escaped(const char* text) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '<') out += "&lt;";
    else if (*c == '&') out += "&amp;";
    else out += *c;
  }
  return out;
}

std::string page(int argc, char** argv) {
  const bool placed = argc == 5;
  const std::string x = std::to_string(placed ? std::atoi(argv[1]) : 0);
  const std::string y = std::to_string(placed ? std::atoi(argv[2]) : 0);
  const std::string height = std::to_string(placed ? std::atoi(argv[3]) : 16);
  return "<body style=\"margin:0\"><div style=\"position:fixed;left:" + x + "px;top:" + y +
         "px;white-space:nowrap;font:bold " + height + "px/1 sans-serif\">" + escaped(placed ? argv[4] : "velnoPDF") +
         "</div><script>window.webkit.messageHandlers.ipc.postMessage('ready')</script></body>";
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
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page(argc, argv).c_str(), "about:blank");
  mark("browser");
  gtk_main();
  return 0;
}
