// The printer properties dialog on GTK against the private CUPS server, run
// under a virtual display. A timer stands in for the user: it waits until the
// dialog has selected its printer, checks what the dialog shows, then answers.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "cups_fixture.hpp"
#include "platform/gtk_print_system.hpp"
#include "platform/gtk_toolkit.hpp"
#include "platform/gtk_window.hpp"
#include "print/printer_devices.hpp"

namespace velno::platform {
namespace {

GtkPrintUnixDialog* find_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkPrintUnixDialog* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_PRINT_UNIX_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_PRINT_UNIX_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Calls `answer` with the dialog once it shows a selected printer whose
// details (its options) have arrived, or after about ten seconds when that
// never happens.
struct Responder {
  std::function<void(GtkPrintUnixDialog*)> answer;
  int ticks = 0;
  explicit Responder(std::function<void(GtkPrintUnixDialog*)> a) : answer(std::move(a)) {
    g_timeout_add(100, tick, this);
  }
  static gboolean tick(gpointer data) {
    auto* self = static_cast<Responder*>(data);
    GtkPrintUnixDialog* dialog = find_dialog();
    if (dialog == nullptr) return G_SOURCE_CONTINUE;
    ++self->ticks;
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (self->ticks < 100 && (printer == nullptr || !gtk_printer_has_details(printer))) return G_SOURCE_CONTINUE;
    self->answer(dialog);
    return G_SOURCE_REMOVE;
  }
};

std::string setting(GtkPrintUnixDialog* dialog, const char* key) {
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  const char* value = gtk_print_settings_get(settings, key);
  std::string out = value != nullptr ? value : "";
  g_object_unref(settings);
  return out;
}

GtkWidget* part(GtkWidget* widget, std::string_view name) {
  const char* own = gtk_buildable_get_name(GTK_BUILDABLE(widget));
  if (own != nullptr && name == own) return widget;
  struct Search {
    std::string_view name;
    GtkWidget* found = nullptr;
  } search{name};
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          auto* s = static_cast<Search*>(data);
          if (s->found == nullptr) s->found = part(child, s->name);
        },
        &search);
  }
  return search.found;
}

// The named parts the user can see, as "name name …".
std::string visible_parts(GtkPrintUnixDialog* dialog, std::initializer_list<std::string_view> names) {
  std::string out;
  for (std::string_view name : names) {
    GtkWidget* w = part(GTK_WIDGET(dialog), name);
    if (w != nullptr && gtk_widget_is_visible(w)) out += std::string(out.empty() ? "" : " ") + std::string(name);
  }
  return out;
}

class PropertiesDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::use_private_cups()) return;
    auto toolkit = make_gtk_toolkit();
    ASSERT_TRUE(toolkit) << toolkit.error();
    toolkit_ = std::move(*toolkit).release();
  }
  void SetUp() override {
    VELNO_REQUIRE_CUPS();
    WindowSpec window_spec;
    window_spec.title = "velnoPDF";
    auto window = toolkit_->create_window(window_spec);
    ASSERT_TRUE(window);
    window_ = std::move(*window);
  }
  std::expected<print::DevMode, Message> show(std::string_view printer, const print::DevMode* base) {
    return print::show_printer_properties(toolkit_->print_system(), *window_, printer, base);
  }

  static inline Toolkit* toolkit_ = nullptr;  // lives for the whole program
  std::unique_ptr<Window> window_;
};

TEST_F(PropertiesDialog, ShowsTheSettingsAndGivesBackWhatItHolds) {
  print::DevMode base = *print::get_printer_devmode(toolkit_->print_system(), "velno-color", nullptr);
  print::DevModeSettings wanted = *print::read_devmode(base);
  wanted.fields |= print::kFieldPaperSize | print::kFieldOrientation | print::kFieldDuplex | print::kFieldColor;
  wanted.duplex = print::kDuplexShortEdge;
  wanted.color = print::kColorMonochrome;
  wanted.orientation = print::kOrientLandscape;
  wanted.paper_size = 11;  // A5
  wanted.print_quality = 300;
  wanted.y_resolution = 300;
  base = print::write_devmode(wanted);

  std::string duplex, color, resolution, printer, shown;
  Responder answer([&](GtkPrintUnixDialog* dialog) {
    // Once the printer's details are in: only what is used shows. Copies set
    // in the dialog were printed once, as the print window said.
    shown = visible_parts(dialog, {"copies_spin", "page_range_entry", "all_pages_radio", "printer_treeview",
                                   "collate_check", "duplex", "pages_per_sheet", "page_set_combo", "scale_spin",
                                   "orientation_combo", "paper_type", "job_prio", "print_now_radio",
                                   "color_table", "advanced_vbox", "paper_size_combo", "image_quality_table"});
    if (GtkWidget* copies = part(GTK_WIDGET(dialog), "copies_spin")) {
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(copies), 3);
    }
    duplex = setting(dialog, "cups-Duplex");
    color = setting(dialog, "cups-ColorModel");
    resolution = setting(dialog, "cups-Resolution");
    printer = setting(dialog, "printer");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  });
  auto edited = show("velno-color", &base);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(shown, "paper_size_combo image_quality_table");
  EXPECT_EQ(printer, "velno-color");
  EXPECT_EQ(duplex, "DuplexTumble");  // short edge
  EXPECT_EQ(color, "Gray");
  EXPECT_EQ(resolution, "300dpi");
  auto s = print::read_devmode(*edited);
  EXPECT_EQ(s->copies, 1);
  EXPECT_EQ(s->duplex, print::kDuplexShortEdge);
  EXPECT_EQ(s->color, print::kColorMonochrome);
  EXPECT_EQ(s->orientation, print::kOrientLandscape);
  EXPECT_EQ(s->paper_size, 11);
  EXPECT_EQ(*s->option("printer-resolution"), "300dpi");
  EXPECT_EQ(*s->option("sides"), "two-sided-short-edge");

  // Colour, long edge, portrait on the queue's own A4 the other way round.
  wanted.duplex = print::kDuplexLongEdge;
  wanted.color = print::kColorColor;
  wanted.orientation = print::kOrientPortrait;
  wanted.paper_size = 9;
  wanted.print_quality = wanted.y_resolution = 600;
  base = print::write_devmode(wanted);
  Responder again([&](GtkPrintUnixDialog* dialog) {
    duplex = setting(dialog, "cups-Duplex");
    color = setting(dialog, "cups-ColorModel");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  });
  edited = show("velno-color", &base);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(duplex, "DuplexNoTumble");
  EXPECT_EQ(color, "RGB");
  s = print::read_devmode(*edited);
  EXPECT_EQ(s->duplex, print::kDuplexLongEdge);
  EXPECT_EQ(s->color, print::kColorColor);
  EXPECT_EQ(s->orientation, print::kOrientPortrait);
  EXPECT_EQ(s->paper_size, 9);
  EXPECT_EQ(s->print_quality, 600);
}

TEST_F(PropertiesDialog, CancelAndCloseAreACancel) {
  Responder cancel([](GtkPrintUnixDialog* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(show("velno-mono", nullptr).error().key, print::kPropertiesCancelled);
  Responder close([](GtkPrintUnixDialog* d) { gtk_window_close(GTK_WINDOW(d)); });
  EXPECT_EQ(show("velno-mono", nullptr).error().key, print::kPropertiesCancelled);
}

TEST_F(PropertiesDialog, AnotherPrinterInTheDialogEndsIt) {
  // The dialog cannot find "ghost" and settles on the default printer.
  print::PrintSystem& system = toolkit_->print_system();
  auto facts = *system.destination_facts("velno-color");
  std::string selected;
  Responder ok([&](GtkPrintUnixDialog* d) {
    if (GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(d)) selected = gtk_printer_get_name(p);
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  });
  auto result = system.run_properties_dialog(*window_, "ghost", print::DialogSettings{}, facts);
  EXPECT_EQ(selected, "velno-color");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), print::DialogEnd::other_printer);
}

// A window whose close ends its dialogs, with a gate of its own that counts
// its close requests as the shell receives them.
struct ClosingWindow {
  EventGate gate{[this] { g_idle_add(flush, &gate); }};
  GtkPrintSystem system{gate};
  std::unique_ptr<GtkAppWindow> window;
  int closes = 0;

  ClosingWindow() {
    gate.start([] {}, [this](Window&, WindowEvent&& e) {
      if (std::holds_alternative<window_event::CloseRequested>(e)) ++closes;
    });
    WindowSpec setup;
    setup.title = "velnoPDF — print";
    setup.close_ends_its_dialogs = true;
    window = std::make_unique<GtkAppWindow>(setup, gate);
  }
  ~ClosingWindow() { gate.stop(); }
  static gboolean flush(gpointer gate) {
    static_cast<EventGate*>(gate)->flush();
    return G_SOURCE_REMOVE;
  }
  // The desktop's close button, as the display server sends it.
  void close_button() const {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window->widget()))));
    event->any.send_event = TRUE;
    gdk_event_put(event);
    gdk_event_free(event);
  }
  // Turns the loop until the close request reached the shell, for ten seconds at most.
  bool close_arrived() {
    const gint64 limit = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (closes == 0 && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, FALSE);
    return closes > 0;
  }
};

// A dialog still open after `seconds` is confirmed, so that a test whose
// close went unanswered fails instead of waiting for good.
struct ConfirmLater {
  guint source = 0;
  explicit ConfirmLater(guint seconds) {
    source = g_timeout_add_seconds(seconds, fire, this);
  }
  ~ConfirmLater() {
    if (source != 0) g_source_remove(source);
  }
  static gboolean fire(gpointer data) {
    static_cast<ConfirmLater*>(data)->source = 0;
    if (GtkPrintUnixDialog* dialog = find_dialog()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
  }
};

TEST_F(PropertiesDialog, TheOwnersCloseEndsTheDialogAndIsThenCarriedOut) {
  ClosingWindow owner;
  auto facts = *owner.system.destination_facts("velno-color");
  Responder close([&](GtkPrintUnixDialog*) { owner.close_button(); });
  ConfirmLater otherwise(20);
  auto result = owner.system.run_properties_dialog(*owner.window, "velno-color",
                                                   print::DialogSettings{}, facts);
  const int closes_during_dialog = owner.closes;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), print::DialogEnd::cancelled);
  EXPECT_EQ(closes_during_dialog, 0);  // held while the dialog's answer is handled
  EXPECT_TRUE(owner.close_arrived());
}

TEST_F(PropertiesDialog, TheOwnersCloseEndsItsPopupList) {
  ClosingWindow owner;
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_transient_for(GTK_WINDOW(popup), owner.window->widget());
  gtk_widget_show(popup);
  gtk_grab_add(popup);
  owner.close_button();
  EXPECT_TRUE(owner.close_arrived());
  EXPECT_FALSE(gtk_widget_get_visible(popup));
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
  gtk_widget_destroy(popup);
}

}  // namespace
}  // namespace velno::platform
