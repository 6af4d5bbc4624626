#include "platform/gtk_print_system.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/gtk_modal.hpp"
#include "platform/gtk_window.hpp"
#include "print/destination_settings.hpp"

namespace velno::platform {
namespace {

constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

GtkPrintDuplex gtk_duplex(std::int16_t duplex) {
  switch (duplex) {
    case 2: return GTK_PRINT_DUPLEX_HORIZONTAL;  // long edge ("DuplexNoTumble")
    case 3: return GTK_PRINT_DUPLEX_VERTICAL;    // short edge ("DuplexTumble")
    default: return GTK_PRINT_DUPLEX_SIMPLEX;
  }
}

GtkPaperSize* paper_for(const print::MediaEntry& e) {
  GtkPaperSize* paper = gtk_paper_size_new_from_ipp(e.name.c_str(), e.width * kPointsPerHundredthMm,
                                                    e.length * kPointsPerHundredthMm);
  return paper;
}

void apply_initial(GtkPrintUnixDialog* dialog, std::string_view printer,
                   const print::DialogSettings& initial) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, std::string(printer).c_str());
  gtk_print_settings_set_duplex(settings, gtk_duplex(initial.duplex));
  gtk_print_settings_set_use_color(settings, initial.color);
  // The CUPS backend shows the queue's own colour choice (a PPD's ColorModel,
  // an IPP printer's print-color-mode); these are their usual names.
  gtk_print_settings_set(settings, "cups-ColorModel", initial.color ? "RGB" : "Gray");
  gtk_print_settings_set(settings, "cups-print-color-mode", initial.color ? "color" : "monochrome");
  const GtkPageOrientation orientation =
      initial.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
  gtk_print_settings_set_orientation(settings, orientation);
  if (initial.resolution) {
    gtk_print_settings_set_resolution_xy(settings, initial.resolution->first, initial.resolution->second);
    gtk_print_settings_set(settings, "cups-Resolution",
                           print::resolution_text(initial.resolution->first, initial.resolution->second).c_str());
  }
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_orientation(setup, orientation);
  if (initial.paper) {
    GtkPaperSize* paper = paper_for(*initial.paper);
    gtk_print_settings_set_paper_size(settings, paper);
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    gtk_paper_size_free(paper);
  }
  gtk_print_unix_dialog_set_settings(dialog, settings);
  gtk_print_unix_dialog_set_page_setup(dialog, setup);
  g_object_unref(settings);
  g_object_unref(setup);
}

// The dialog gives back the settings it shows: the paper and the resolution.
print::DialogSettings read_back(GtkPrintUnixDialog* dialog, const print::DialogSettings& initial,
                                const print::DestinationFacts& facts) {
  print::DialogSettings out = initial;
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  const char* resolution = gtk_print_settings_get(settings, "cups-Resolution");
  if (auto dpi = print::parse_resolution(resolution != nullptr ? resolution : "")) {
    out.resolution = dpi;
  } else if (gtk_print_settings_has_key(settings, GTK_PRINT_SETTINGS_RESOLUTION_X)) {
    out.resolution = std::pair(gtk_print_settings_get_resolution_x(settings),
                               gtk_print_settings_get_resolution_y(settings));
  }
  g_object_unref(settings);

  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog);
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
  auto hundredths = [](double mm) { return static_cast<std::int32_t>(std::lround(mm * 100.0)); };
  const bool borderless = gtk_paper_size_get_default_top_margin(paper, GTK_UNIT_MM) < 0.01 &&
                          gtk_paper_size_get_default_bottom_margin(paper, GTK_UNIT_MM) < 0.01 &&
                          gtk_paper_size_get_default_left_margin(paper, GTK_UNIT_MM) < 0.01 &&
                          gtk_paper_size_get_default_right_margin(paper, GTK_UNIT_MM) < 0.01;
  if (auto entry = print::find_media(facts.media, "", hundredths(gtk_paper_size_get_width(paper, GTK_UNIT_MM)),
                                     hundredths(gtk_paper_size_get_height(paper, GTK_UNIT_MM)), borderless)) {
    out.paper = std::move(entry);
  }
  return out;
}

void keep_hidden(GtkWidget* widget) {
  gtk_widget_hide(widget);
  // The dialog shows its parts again as the printer's details arrive.
  g_signal_connect_after(widget, "show", G_CALLBACK(gtk_widget_hide), nullptr);
}

// Every part of the dialog whose setting the print window decides or the job
// never sends: the printer list, the page range and the copies (the print
// window's own), two-sided printing and the orientation (the print window's
// too), pages per sheet, their order, odd or even sheets and the scale (a job
// prints each page on a sheet of its own, as the preview shows), the paper's
// type, source and output tray, the job tab (priority, time, cover pages),
// the colour (the mode of the print) and the printer's finishing and further
// options. What stays is the paper size and the tab with the resolution.
// The parts are found by their names in the dialog's own description.
constexpr std::string_view kHiddenParts[] = {
    "general_main_box", "frame_template3", "orientation_combo", "orientation_combo_label",
    "paper_type",       "paper_source",    "output_tray",       "box6",
    "job_page",         "color_page",      "finishing_page",    "advanced_page",
};

constexpr std::string_view kPaperOptions[] = {"paper_type", "paper_source", "output_tray"};

template <std::size_t N>
bool named_one_of(GtkWidget* widget, const std::string_view (&names)[N]) {
  const char* name = widget != nullptr ? gtk_buildable_get_name(GTK_BUILDABLE(widget)) : nullptr;
  return name != nullptr && std::find(std::begin(names), std::end(names), std::string_view(name)) != std::end(names);
}

void hide_parts(GtkWidget* widget, int& found) {
  if (named_one_of(widget, kHiddenParts)) {
    keep_hidden(widget);
    ++found;
  }
  // The label of a hidden paper setting goes with it.
  if (GTK_IS_LABEL(widget) && named_one_of(gtk_label_get_mnemonic_widget(GTK_LABEL(widget)), kPaperOptions)) {
    keep_hidden(widget);
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { hide_parts(child, *static_cast<int*>(data)); }, &found);
  }
}

}  // namespace

std::expected<print::DialogSettings, print::DialogEnd> GtkPrintSystem::run_properties_dialog(
    Window& owner, std::string_view printer, const print::DialogSettings& initial,
    const print::DestinationFacts& facts) {
  auto* gtk_owner = dynamic_cast<GtkAppWindow*>(&owner);
  const std::string name(printer);
  GtkWidget* widget = gtk_print_unix_dialog_new(name.c_str(), gtk_owner != nullptr ? gtk_owner->widget() : nullptr);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(widget);
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
  gtk_print_unix_dialog_set_manual_capabilities(dialog, GtkPrintCapabilities(0));
  apply_initial(dialog, printer, initial);
  int hidden = 0;
  hide_parts(widget, hidden);
  // A dialog whose parts cannot all be found would offer settings that are not used.
  if (hidden != static_cast<int>(std::size(kHiddenParts))) {
    gtk_widget_destroy(widget);
    return std::unexpected(print::DialogEnd::failed);
  }
  // The dialog confirms settings here; nothing is printed from it.
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_OK)) {
    gtk_button_set_label(GTK_BUTTON(ok), g_dgettext("gtk30", "_OK"));
    gtk_button_set_use_underline(GTK_BUTTON(ok), TRUE);
  }

  const int response = run_modal_dialog(gate_, GTK_DIALOG(widget));
  std::expected<print::DialogSettings, print::DialogEnd> result =
      std::unexpected(print::DialogEnd::failed);
  if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
    result = std::unexpected(print::DialogEnd::cancelled);
  } else if (response == GTK_RESPONSE_OK) {
    GtkPrinter* selected = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (selected == nullptr || name != gtk_printer_get_name(selected)) {
      result = std::unexpected(print::DialogEnd::other_printer);
    } else {
      result = read_back(dialog, initial, facts);
    }
  }
  gtk_widget_destroy(widget);
  return result;
}

}  // namespace velno::platform
