/*
 * Runs the print window and answers the page's printer messages. Opening builds a window and its
 * webview, stores both in the context and disables the main window; closing drops them and enables
 * it again. A printer-list request, a printer selection and a properties edit each fetch the
 * printer's settings, adjust them for the colour mode and stage, and merge them with the driver.
 * They then send the settings, paper facts, duplex values and copy limit to the page that
 * print_page picks, showing any failure there as localised text. The print result clears the main
 * page's printing notice.
 */
#include "app/handlers/print_window_handler.hpp"

#include <algorithm>
#include <mutex>

#include "app/page_scripts.hpp"
#include "app/webview_host.hpp"
#include "base/base64.hpp"
#include "base/blank_text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "print/print_ticket.hpp"
#include "print/printer_devices.hpp"
#include "print/settings_rules.hpp"

namespace velno {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kPrintWindowTitlePrefix = "velnoPDF — ";
constexpr std::pair<double, double> kPrintWindowSize{1100, 600};

// The print window's page while that window is open, else the main page.
// Worked out afresh each time: a dialog may have run since.
platform::BrowserView& print_page(HandlerContext& ctx) {
  return ctx.print_webview ? *ctx.print_webview : ctx.main_webview;
}

// The colour flag of each event picks both the stored profile that is consulted and the colour
// adjustment applied to the settings.
PrintMode mode_of(bool color) { return color ? PrintMode::color : PrintMode::bw; }

// Every path through open_print_window ends with this set to false, so the main page's launching
// overlay does not stay up after an early return.
void set_launching(HandlerContext& ctx, bool launching) {
  ctx.main_webview.evaluate_script(set_print_window_launching_script(launching));
}

// The lock is held only to copy the name; "selected.pdf" is used when the document has none, and
// the result becomes the print window's file name.
std::string display_name(HandlerContext& ctx) {
  std::lock_guard lock(ctx.document->mutex);
  return ctx.document->name.value_or("selected.pdf");
}

// The name is copied under the profiles' lock; nothing comes back when no profile is stored for
// the mode.
std::optional<std::string> stored_printer(HandlerContext& ctx, PrintMode mode) {
  std::lock_guard lock(ctx.print_profiles->mutex);
  const auto& profile =
      mode == PrintMode::bw ? ctx.print_profiles->profiles.bw : ctx.print_profiles->profiles.color;
  if (!profile) return std::nullopt;
  return profile->printer_name;
}

// The settings with what the printer reports for them.
PrinterOffer offer_for(print::PrintSystem& system, const std::string& printer,
                       print::DevMode devmode) {
  PrinterOffer offer;
  // The paper facts are asked for before the settings are moved into the offer, and stay absent
  // when the printer cannot report them for these settings.
  if (auto caps = print::printer_page_metrics(system, printer, devmode)) offer.caps = *caps;
  offer.devmode = std::move(devmode);
  offer.choices = print::printer_choices(system, printer);
  return offer;
}

const char* duplex_value(DuplexMode mode) {
  switch (mode) {
    case DuplexMode::long_edge: return "long";
    case DuplexMode::short_edge: return "short";
    // Every mode other than long-edge and short-edge is reported as "off".
    default: return "off";
  }
}

void add_offer(ordered_json& payload, const PrinterOffer& offer) {
  payload["devmodeB64"] = base64_encode(offer.devmode);
  // The serialised paper facts are parsed back into JSON so they nest as an object in the payload
  // rather than as a quoted string.
  if (offer.caps) payload["paperCaps"] = ordered_json::parse(print::serialize_paper_caps(*offer.caps));
  ordered_json modes = ordered_json::array();
  for (DuplexMode mode : offer.choices.duplex_modes) modes.push_back(duplex_value(mode));
  payload["duplexModes"] = std::move(modes);
  if (offer.choices.max_copies) payload["maxCopies"] = *offer.choices.max_copies;
}

// The printer's current settings prepared for the page at `stage`, or the
// localised failure already shown in the print page.
std::optional<print::DevMode> prepared_settings(HandlerContext& ctx, const std::string& printer,
                                                PrintMode mode, std::string_view stage) {
  // The failure is shown on the print page, and the callers simply return on nothing.
  print::PrintSystem& system = ctx.toolkit.print_system();
  auto devmode = print::get_printer_devmode(system, printer, nullptr);
  if (!devmode) {
    print_page(ctx).evaluate_script(
        show_print_error_script(shown_text(devmode.error())));
    return std::nullopt;
  }
  // The colour mode is applied before the merge, so the driver merges the already adjusted
  // settings.
  print::apply_color_mode(system, *devmode, mode, stage, printer);
  print::merge_with_driver(system, printer, *devmode);
  return std::move(*devmode);
}

}  // namespace

std::string print_window_address(bool debug) {
  return debug ? "velno://localhost/index.html?printWindow=1&debugFonts=1"
               : "velno://localhost/index.html?printWindow=1";
}

ordered_json print_window_request(bool color, std::uint32_t current_page) {
  ordered_json request;
  request["mode"] = color ? "color" : "bw";
  // Page 0 means no page was reported and is sent as 1: for example, (true, 0) gives
  // {"mode":"color","currentPage":1}.
  request["currentPage"] = current_page == 0 ? 1 : current_page;
  return request;
}

// For example, if stored is "A" and it is not listed while the default "B" is listed, the result
// is "B"; with neither listed and printers ["C","D"], the result is "C".
std::optional<std::string> choose_printer(const print::PrinterList& list,
                                          const std::optional<std::string>& stored) {
  auto listed = [&](const std::optional<std::string>& name) {
    return name &&
           std::find(list.printers.begin(), list.printers.end(), *name) != list.printers.end();
  };
  if (listed(stored)) return stored;
  if (listed(list.default_printer)) return list.default_printer;
  if (list.printers.empty()) return std::nullopt;
  return list.printers.front();
}

ordered_json printers_payload(const print::PrinterList& list, const std::string& selected,
                              const PrinterOffer& offer) {
  ordered_json payload;
  payload["printers"] = list.printers;
  payload["selected"] = selected;
  add_offer(payload, offer);
  return payload;
}

ordered_json printer_devmode_payload(const std::string& printer, const PrinterOffer& offer) {
  ordered_json payload;
  payload["printer"] = printer;
  add_offer(payload, offer);
  return payload;
}

void open_print_window(HandlerContext& ctx, ev::PrintWindowOpen event,
                       platform::WebContext& web_context) {
  // The overlay goes up before the window and webview are built, which can take a while.
  set_launching(ctx, true);
  const std::string name = display_name(ctx);
  const std::string start_script =
      print_window_init_script(print_window_request(event.color, event.current_page));

  // An open window is reused rather than rebuilt: its page restarts with the new mode and page,
  // the main window is disabled again and the print window is raised.
  if (ctx.print_window) {
    if (ctx.print_webview) ctx.print_webview->evaluate_script(start_script);
    ctx.main_window.set_enabled(false);
    ctx.print_window->present();
    set_launching(ctx, false);
    return;
  }

  // Its close is carried out also while its printer list or the printer's
  // properties dialog is open: they close with it.
  auto window = ctx.toolkit.create_window(platform::WindowSpec{
      std::string(kPrintWindowTitlePrefix) + tr("window.print"), kPrintWindowSize, {}, true});
  // The main window has not been disabled yet, so only the error and the overlay need handling
  // here.
  if (!window) {
    ctx.main_webview.evaluate_script(
        show_print_error_script(tr("rt.print_window_create_failed")));
    set_launching(ctx, false);
    return;
  }
  // The main window is disabled before the webview is made; for that reason a failing webview
  // below re-enables it through update_main_window_enabled.
  ctx.main_window.set_enabled(false);
  (*window)->present();

  WebviewOptions options;
  options.apply_file_name = name;
  options.page_address = print_window_address(debug_fonts_enabled());
  // The start script runs in the new page, so the page begins with the requested mode and current
  // page.
  options.extra_script = start_script;
  options.drop_handler = true;
  auto view = create_webview(ctx.toolkit, **window, web_context, ctx.proxies[0], options);
  if (!view) {
    ctx.main_webview.evaluate_script(show_print_error_script(
        shown_text(webview_init_error_message(tr("ctx.print_window"), view.error()))));
    update_main_window_enabled(ctx);
    set_launching(ctx, false);
    return;  // the new window goes with `window`
  }
  (*view)->evaluate_script(locale_script());
  // The window and view enter the context only once both exist, so print_page never sees a window
  // without its view.
  ctx.print_webview.reset();
  ctx.print_window = std::move(*window);
  ctx.print_webview = std::move(*view);
  set_launching(ctx, false);
}

void close_print_window(HandlerContext& ctx) {
  // The view is released before the window that hosts it; the main window's enabled state is then
  // worked out again and the launching overlay hidden.
  ctx.print_webview.reset();
  ctx.print_window.reset();
  update_main_window_enabled(ctx);
  set_launching(ctx, false);
}

void handle_printers_request(HandlerContext& ctx, ev::PrintersRequest event) {
  // The printer stored for this mode is preferred (see choose_printer); with no printer at all,
  // the print page shows "printer not found".
  const PrintMode mode = mode_of(event.color);
  const std::optional<std::string> stored = stored_printer(ctx, mode);
  const print::PrinterList list = print::list_printers(ctx.toolkit.print_system());
  const std::optional<std::string> chosen = choose_printer(list, stored);
  if (!chosen) {
    print_page(ctx).evaluate_script(show_print_error_script(tr("ui.printer_not_found")));
    return;
  }
  // A failure here has already been shown on the print page by prepared_settings.
  auto devmode = prepared_settings(ctx, *chosen, mode, print::kStageInit);
  if (!devmode) return;
  const PrinterOffer offer = offer_for(ctx.toolkit.print_system(), *chosen, std::move(*devmode));
  print_page(ctx).evaluate_script(
      set_printers_script(printers_payload(list, *chosen, offer), tr("ui.print_ui_init_failed")));
}

void handle_printer_select(HandlerContext& ctx, ev::PrinterSelect event) {
  // Same preparation as a list request, at the select stage; the answer names only this printer
  // and carries no list.
  auto devmode = prepared_settings(ctx, event.printer, mode_of(event.color), print::kStageSelect);
  if (!devmode) return;
  const PrinterOffer offer = offer_for(ctx.toolkit.print_system(), event.printer, std::move(*devmode));
  print_page(ctx).evaluate_script(set_printer_devmode_script(printer_devmode_payload(event.printer, offer)));
}

void handle_printer_properties(HandlerContext& ctx, ev::PrinterProperties event) {
  print::PrintSystem& system = ctx.toolkit.print_system();
  // The dialog is owned by the print window when it is open, else by the main window.
  platform::Window& owner = ctx.print_window ? *ctx.print_window : ctx.main_window;
  std::optional<print::DevMode> base;
  if (event.devmode_b64) {
    // Settings that do not decode are dropped, so the dialog then opens from the driver's own
    // settings.
    if (auto decoded = base64_decode(*event.devmode_b64)) base = std::move(*decoded);
  }
  // The sent settings are adjusted and merged exactly as prepared_settings does before the dialog
  // shows them.
  if (base) {
    print::apply_color_mode(system, *base, mode_of(event.color), print::kStageProperties,
                            event.printer);
    print::merge_with_driver(system, event.printer, *base);
  }
  // A modal dialog: the print page is looked up again afterwards.
  auto edited =
      print::show_printer_properties(system, owner, event.printer, base ? &*base : nullptr);
  if (edited) {
    // Edited settings go back with their paper facts and the printer's choices, just like a
    // selection.
    const PrinterOffer offer = offer_for(system, event.printer, std::move(*edited));
    print_page(ctx).evaluate_script(set_printer_devmode_script(printer_devmode_payload(event.printer, offer)));
    return;
  }
  // A cancel shows no error; when the page sent no settings, or only blank text, it gets no answer
  // at all.
  if (edited.error().key == print::kPropertiesCancelled) {
    // The page gets back the settings it sent, unchanged and without paper facts.
    if (event.devmode_b64 && !is_blank(*event.devmode_b64)) {
      ordered_json payload;
      payload["printer"] = event.printer;
      payload["devmodeB64"] = *event.devmode_b64;
      print_page(ctx).evaluate_script(set_printer_devmode_script(payload));
    }
    return;
  }
  // Any other failure is shown on the print page as localised text.
  print_page(ctx).evaluate_script(
      show_print_error_script(shown_text(edited.error())));
}

void handle_print_result(HandlerContext& ctx, ev::PrintDone event) {
  // The notice is cleared on success and failure alike; a success needs nothing more.
  ctx.main_webview.evaluate_script(set_printing_script(false));
  if (event.result.ok) return;
  const std::string message = shown_text(event.result.message);
  // A close waiting for the print: the page is covered by the notice that
  // the program finishes, and ends right after, so the failure is told in a
  // box of its own, which the end waits for.
  if (ctx.closing) {
    ctx.toolkit.show_error_box(message);
    return;
  }
  ctx.main_webview.evaluate_script(show_print_error_script(message));
}

}  // namespace velno
