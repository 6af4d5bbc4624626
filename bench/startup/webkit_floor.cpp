// The floor under the program's start-up: a bare GTK window with a WebKitGTK
// view that loads a page of one line of text, which also posts one script
// message. It prints the same "[startup] <wall-clock ns> <phase>" marks as the
// program with VELNO_STARTUP_TRACE=1 and runs until it is ended.
//   bench-startup-floor [<x> <y> <height> <text>]
// paints <text> in bold sans-serif <height> px high with its box's top-left
// corner at (<x>, <y>) of the window, where the program shows its page's first
// line; without them, "velnoPDF" at the top-left.
//   bench-startup-floor turn
// is the floor under a page turn instead: its page keeps two page images,
// drawn once at its start, and draws the other one into its page's canvas on
// a click of its Next button and on the key n, nothing else; its message
// comes once the first image is on its way to the screen. The page box is at
// (200, 60) of the window, 400x520, the button at (20, 20), 80x30
// (bench/beside_evince/turn_floor.sh times its turns).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr const char* kTurnPage = R"(<!doctype html>
<body style="margin:0;background:#e3e3e3">
<button id="next" style="position:fixed;left:20px;top:20px;width:80px;height:30px">Next</button>
<canvas id="page" width="400" height="520" style="position:fixed;left:200px;top:60px"></canvas>
<script>
const W = 400, H = 520;
// A page of lines, each page's own.
function drawn(number) {
  const canvas = document.createElement('canvas');
  canvas.width = W; canvas.height = H;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff'; ctx.fillRect(0, 0, W, H);
  ctx.fillStyle = '#222'; ctx.font = '11px sans-serif';
  for (let line = 0; line < 40; ++line) {
    ctx.fillText('Page ' + number + ', line ' + line + ': the quick brown fox jumps over the lazy dog', 24, 30 + line * 12);
  }
  ctx.fillStyle = number === 1 ? '#d22' : '#25d';
  ctx.fillRect(24 + number * 40, 40, 120, 80);
  return createImageBitmap(canvas);
}
const ctx = document.getElementById('page').getContext('2d');
Promise.all([drawn(1), drawn(2)]).then((kept) => {
  let shown = 0;
  const turn = () => { shown = 1 - shown; ctx.drawImage(kept[shown], 0, 0); };
  ctx.drawImage(kept[0], 0, 0);
  document.getElementById('next').addEventListener('click', turn);
  document.addEventListener('keydown', (event) => { if (event.key === 'n') turn(); });
  window.webkit.messageHandlers.ipc.postMessage('ready');
});
</script></body>)";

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
  if (argc == 2 && std::string(argv[1]) == "turn") return kTurnPage;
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
  // As in the program, keys typed into the window go to the page.
  gtk_widget_grab_focus(view);
  mark("window");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page(argc, argv).c_str(), "about:blank");
  mark("browser");
  gtk_main();
  return 0;
}
