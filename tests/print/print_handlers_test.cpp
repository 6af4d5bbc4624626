// The print window's handlers and print requests against a fake window
// toolkit whose print system answers from tables; print jobs run for real on
// the pinned PDFium, on their own threads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "base/base64.hpp"
#include "app/event_loop.hpp"
#include "app/handlers/print_request_handler.hpp"
#include "app/handlers/print_window_handler.hpp"
#include "app/main_window_close.hpp"
#include "app/page_scripts.hpp"
#include "app/program_end.hpp"
#include "app/webview_host.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "print/print_profiles.hpp"
#include "print/printer_devices.hpp"
#include "print_fixtures.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::FakeShell;
using testing::FakeView;
using testing::FakeWindow;

// Only the page count matters here: the PDF is made from n default fixture pages.
std::vector<std::uint8_t> pages(std::size_t n) {
  return fixture::make_pdf(std::vector<fixture::Page>(n));
}

// Looks through every script the view ran, not only the last one.
bool has_script(const FakeView& view, const std::string& script) {
  return std::find(view.scripts.begin(), view.scripts.end(), script) != view.scripts.end();
}

// Each test gets its own FakeShell, whose print system lists four printers with velno-mono as the
// default. velno-raw has mono facts but no paper, and alpha sorts first by name.
class PrintHandlers : public ::testing::Test {
 protected:
  // Points XDG_CONFIG_HOME at a folder named after the process id, so profiles that jobs save land
  // there; the folder is removed both before and after the suite.
  static void SetUpTestSuite() {
    // Before anything asks for the settings folder: print jobs save the profiles there.
    home_ = std::filesystem::temp_directory_path() /
            ("velno-print-handlers-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home_); }

  void SetUp() override {
    testing::use_pinned_pdfium();
    // Most expected texts are Japanese, and TearDown puts back Japanese after tests that switch to
    // English.
    set_language("ja");
    auto& printers = shell_.toolkit.printers;
    printers.destinations = {{"velno-color", "velno-mono", "velno-raw", "alpha"},
                             std::string("velno-mono")};
    printers.facts.emplace("velno-color", testing::colour_facts());
    printers.facts.emplace("velno-mono", testing::mono_facts());
    print::DestinationFacts raw = testing::mono_facts("velno-raw");
    // Without paper entries, velno-raw stands for a printer whose answers carry no paper sizes.
    raw.media.clear();
    printers.facts.emplace("velno-raw", raw);
    printers.facts.emplace("alpha", testing::mono_facts("alpha"));
  }
  void TearDown() override { set_language("ja"); }

  DocumentState& doc() { return *shell_.state.document; }
  FakeView& main_page() { return *shell_.view; }
  // Valid only after open_window has created the print web view, which is a FakeView in this
  // shell.
  FakeView& print_page() { return *static_cast<FakeView*>(shell_.state.print_webview.get()); }

  void open_window(bool color = true, std::uint32_t page = 1) {
    HandlerContext ctx = shell_.context();
    open_print_window(ctx, ev::PrintWindowOpen{color, page}, *shell_.state.web_context);
  }

  // Hands the job's done event to its handler; the result it carried.
  JobResult finish_job() {
    // The job runs on its own thread, so this polls the shell's queue every 10 ms for up to 60 s
    // and hands the first PrintDone it finds to handle_print_result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (UserEvent& event : shell_.queued()) {
        if (auto* done = std::get_if<ev::PrintDone>(&event)) {
          JobResult result = done->result;
          HandlerContext ctx = shell_.context();
          handle_print_result(ctx, std::move(*done));
          return result;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On time-out, the failure is recorded and the test goes on with a default-made result.
    ADD_FAILURE() << "the print job did not end";
    return {};
  }

  void request_print(PrintRequest request) {
    HandlerContext ctx = shell_.context();
    handle_print_request(ctx, ev::Print{std::move(request)});
  }

  static inline std::filesystem::path home_;
  FakeShell shell_;
};

TEST_F(PrintHandlers, OpeningTheWindowAndOpeningItAgain) {
  doc().name = "報告書.pdf";
  open_window(true, 3);
  ASSERT_TRUE(shell_.state.print_window);
  ASSERT_EQ(shell_.toolkit.window_specs.size(), 1u);
  // The title does not carry the document's name; the name reaches the page through an init script
  // instead.
  EXPECT_EQ(shell_.toolkit.window_specs[0].title, "velnoPDF — 印刷プレビュー");
  EXPECT_EQ(shell_.toolkit.window_specs[0].inner_size, (std::pair(1100.0, 600.0)));
  EXPECT_TRUE(shell_.toolkit.window_specs[0].close_ends_its_dialogs);
  // The main window takes no input while the print window is open.
  EXPECT_FALSE(shell_.window->enabled);
  EXPECT_EQ(static_cast<FakeWindow&>(*shell_.state.print_window).presented, 1);

  const platform::BrowserViewSpec& setup = print_page().setup;
  EXPECT_EQ(setup.page_address, "velno://localhost/index.html?printWindow=1");
  EXPECT_TRUE(setup.on_drop);
  ASSERT_GE(setup.init_scripts.size(), 2u);
  // The last two init scripts are the file name and then the request for colour at page 3.
  EXPECT_EQ(setup.init_scripts.back(), print_window_init_script(print_window_request(true, 3)));
  EXPECT_EQ(setup.init_scripts[setup.init_scripts.size() - 2],
            apply_file_init_script("報告書.pdf"));
  EXPECT_EQ(print_page().scripts, std::vector<std::string>{locale_script()});
  // The main page is told the window is launching and then that it no longer is.
  EXPECT_EQ(main_page().scripts,
            (std::vector<std::string>{set_print_window_launching_script(true),
                                      set_print_window_launching_script(false)}));

  // Again, in black and white at page 0: the same window starts again at page 1.
  platform::BrowserView* view = shell_.state.print_webview.get();
  // A second open reuses the window and its view: no new window spec is made, the request runs as
  // an ordinary script, and the window is presented again.
  open_window(false, 0);
  EXPECT_EQ(shell_.state.print_webview.get(), view);
  EXPECT_EQ(shell_.toolkit.window_specs.size(), 1u);
  EXPECT_EQ(print_page().scripts.back(), print_window_init_script(print_window_request(false, 1)));
  // Page 0 is raised to 1, and black and white shows as mode bw.
  EXPECT_EQ(print_window_request(false, 0).dump(), R"({"mode":"bw","currentPage":1})");
  EXPECT_EQ(static_cast<FakeWindow&>(*shell_.state.print_window).presented, 2);
  EXPECT_EQ(main_page().scripts.back(), set_print_window_launching_script(false));
}

// The variable is unset right after the open so later tests get the plain address; with no
// document name, the page is given selected.pdf.
TEST_F(PrintHandlers, AWindowWithoutADocumentNameAndInDebugMode) {
  ::setenv("VELNO_DEBUG_FONTS", "1", 1);
  open_window();
  ::unsetenv("VELNO_DEBUG_FONTS");
  EXPECT_EQ(print_page().setup.page_address,
            "velno://localhost/index.html?printWindow=1&debugFonts=1");
  const auto& scripts = print_page().setup.init_scripts;
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), apply_file_init_script("selected.pdf")),
            scripts.end());
}

TEST_F(PrintHandlers, AWindowThatCannotBeOpened) {
  // A window that fails to open leaves no print window and keeps the main window enabled, with the
  // error shown between the two launching scripts.
  shell_.toolkit.window_error = "no display";
  open_window();
  EXPECT_FALSE(shell_.state.print_window);
  EXPECT_TRUE(shell_.window->enabled);
  EXPECT_EQ(main_page().scripts,
            (std::vector<std::string>{set_print_window_launching_script(true),
                                      show_print_error_script("印刷ウィンドウの作成に失敗しました"),
                                      set_print_window_launching_script(false)}));

  shell_.toolkit.window_error.reset();
  // When the web view fails instead, neither window nor view is kept, and the English error text
  // names the print window context and the toolkit's own message.
  shell_.toolkit.view_error = "WebKit went away";
  set_language("en");
  main_page().scripts.clear();
  open_window();
  EXPECT_FALSE(shell_.state.print_window);
  EXPECT_FALSE(shell_.state.print_webview);
  EXPECT_TRUE(shell_.window->enabled);
  ASSERT_EQ(main_page().scripts.size(), 3u);
  EXPECT_EQ(main_page().scripts[1], show_print_error_script(webview_init_error_text(
                                        tr("ctx.print_window"), "WebKit went away")));
}

TEST_F(PrintHandlers, ClosingTheWindowAndClosingItAgain) {
  open_window();
  // Closing can be repeated: each close, even with nothing open, gives the same state and tells
  // the main page the launching is over.
  for (int i = 0; i < 3; ++i) {
    HandlerContext ctx = shell_.context();
    close_print_window(ctx);
    EXPECT_FALSE(shell_.state.print_window);
    EXPECT_FALSE(shell_.state.print_webview);
    EXPECT_TRUE(shell_.window->enabled);
    EXPECT_EQ(main_page().scripts.back(), set_print_window_launching_script(false));
  }
}

TEST_F(PrintHandlers, ThePrinterListAndTheChosenPrinter) {
  using print::PrinterList;
  // choose_printer takes the wanted printer if it is listed, else the list's default if that is
  // listed, else the first printer. So a default of elsewhere, which is not listed, gives alpha,
  // and an empty list gives none.
  const PrinterList list{{"alpha", "velno-color", "velno-mono"}, std::string("velno-mono")};
  EXPECT_EQ(choose_printer(list, std::string("velno-color")), "velno-color");
  EXPECT_EQ(choose_printer(list, std::string("gone")), "velno-mono");
  EXPECT_EQ(choose_printer(list, std::nullopt), "velno-mono");
  EXPECT_EQ(choose_printer({list.printers, std::string("elsewhere")}, std::nullopt), "alpha");
  EXPECT_EQ(choose_printer({}, std::string("velno-color")), std::nullopt);

  open_window();
  // A stored colour profile names velno-color, so colour selects it over the default. The list
  // comes back sorted by name, not in the print system's order.
  shell_.state.print_profiles->profiles.color = print::StoredPrintProfile{"velno-color", "AAAA"};
  HandlerContext ctx = shell_.context();
  handle_printers_request(ctx, ev::PrintersRequest{true});
  const std::string& script = print_page().scripts.back();
  EXPECT_TRUE(script.starts_with(
      R"(if (window.velnoSetPrinters) { window.velnoSetPrinters({"printers":["alpha","velno-color","velno-mono","velno-raw"],"selected":"velno-color","devmodeB64":")"))
      << script;
  // These are colour_facts' default A4 at 600 dpi: 210 mm is 4961 pixels and the 6.35 mm margins
  // are 150. The three sides values become off, long and short, and max_copies gives maxCopies.
  EXPECT_NE(
      script.find(
          R"(","paperCaps":{"paperW":4961,"paperH":7016,"printableW":4661,"printableH":6716,"offsetX":150,"offsetY":150,"dpiX":600,"dpiY":600},"duplexModes":["off","long","short"],"maxCopies":10}); } else { alert("印刷UIの初期化に失敗しました"); })"),
      std::string::npos)
      << script;

  // Black and white has no stored printer: the default, its blob monochrome.
  handle_printers_request(ctx, ev::PrintersRequest{false});
  const std::string& bw = print_page().scripts.back();
  EXPECT_NE(bw.find(R"("selected":"velno-mono")"), std::string::npos) << bw;
  // A one-sided printer offers no two-sided printing; one that names no
  // limit of copies gets none said.
  EXPECT_NE(bw.find(R"(,"duplexModes":["off"]})"), std::string::npos) << bw;
  // The 14 skips the text "devmodeB64":" itself; the blob runs to the next quote and decodes to
  // settings whose colour is monochrome.
  const std::size_t at = bw.find(R"("devmodeB64":")") + 14;
  const auto blob = base64_decode(bw.substr(at, bw.find('"', at) - at));
  ASSERT_TRUE(blob);
  EXPECT_EQ(print::read_devmode(*blob)->color, print::kColorMonochrome);
}

TEST_F(PrintHandlers, PrinterListFailures) {
  // No window: the answers go to the main page.
  shell_.toolkit.printers.destinations = {};
  HandlerContext ctx = shell_.context();
  handle_printers_request(ctx, ev::PrintersRequest{true});
  EXPECT_EQ(main_page().scripts.back(),
            show_print_error_script("プリンターが見つかりませんでした"));

  shell_.toolkit.printers.destinations = {{"broken"}, std::nullopt};
  // Facts that exist but cannot be read give the settings-read error rather than the not-found
  // one.
  shell_.toolkit.printers.unreadable.emplace("broken",
                                             "Unable to get printer attributes. (0x00000500)");
  handle_printers_request(ctx, ev::PrintersRequest{true});
  EXPECT_EQ(main_page().scripts.back(), show_print_error_script("プリンターの設定を読み取れませんでした。"));

  // A printer without paper facts still gets its blob, without paperCaps.
  shell_.toolkit.printers.destinations = {{"velno-raw"}, std::nullopt};
  handle_printers_request(ctx, ev::PrintersRequest{true});
  EXPECT_NE(main_page().scripts.back().find("velnoSetPrinters"), std::string::npos);
  EXPECT_EQ(main_page().scripts.back().find("paperCaps"), std::string::npos)
      << main_page().scripts.back();
}

TEST_F(PrintHandlers, SelectingAPrinter) {
  open_window();
  HandlerContext ctx = shell_.context();
  // The answer carries the chosen printer's settings blob and its A4 paper facts.
  handle_printer_select(ctx, ev::PrinterSelect{false, "velno-color"});
  const std::string& script = print_page().scripts.back();
  EXPECT_TRUE(script.starts_with(
      R"(if (window.velnoSetPrinterDevMode) { window.velnoSetPrinterDevMode({"printer":"velno-color","devmodeB64":")"))
      << script;
  EXPECT_NE(script.find(R"(","paperCaps":{"paperW":4961,)"), std::string::npos) << script;

  // A printer with no facts gives the could-not-open error, in the current language.
  handle_printer_select(ctx, ev::PrinterSelect{true, "ghost"});
  EXPECT_EQ(print_page().scripts.back(), show_print_error_script("プリンターを開けませんでした。"));
  set_language("en");
  handle_printer_select(ctx, ev::PrinterSelect{true, "ghost"});
  EXPECT_EQ(print_page().scripts.back(), show_print_error_script("Could not open the printer."));
}

TEST_F(PrintHandlers, ThePropertiesDialog) {
  open_window();
  HandlerContext ctx = shell_.context();
  auto& printers = shell_.toolkit.printers;
  // sent is velno-color's own settings blob in base64, as the page would send it.
  const std::string sent =
      base64_encode(*print::get_printer_devmode(printers, "velno-color", nullptr));

  // Confirmed: the dialog's paper goes back with its facts; an orientation
  // it gives back is not its to set (the print window's is).
  print::DialogSettings chosen;
  chosen.landscape = true;
  // A5 comes back upright despite landscape: 148 mm at 600 dpi is 3496 pixels wide, and 210 mm is
  // 4961 high.
  chosen.paper = testing::colour_facts().media[1];  // A5
  printers.dialog_result = chosen;
  handle_printer_properties(ctx, ev::PrinterProperties{true, "velno-color", sent});
  ASSERT_EQ(printers.dialogs_shown.size(), 1u);
  const std::string& confirmed = print_page().scripts.back();
  EXPECT_NE(confirmed.find(R"("paperCaps":{"paperW":3496,"paperH":4961,)"), std::string::npos)
      << confirmed;

  // Cancelled: the page's own text back, unchanged and without paper facts.
  printers.dialog_result = std::unexpected(print::DialogEnd::cancelled);
  handle_printer_properties(ctx, ev::PrinterProperties{true, "velno-color", sent});
  EXPECT_EQ(print_page().scripts.back(), set_printer_devmode_script(nlohmann::ordered_json{
                                             {"printer", "velno-color"}, {"devmodeB64", sent}}));
  // Missing settings and whitespace-only settings, the ideographic space included, add no script
  // at all.
  const std::size_t count = print_page().scripts.size();
  for (std::optional<std::string> none :
       {std::optional<std::string>(), std::optional<std::string>(" \u3000")}) {
    handle_printer_properties(ctx, ev::PrinterProperties{true, "velno-color", none});
  }
  EXPECT_EQ(print_page().scripts.size(), count);
  // Undecodable settings count as none: the dialog shows the printer's own.
  handle_printer_properties(ctx,
                            ev::PrinterProperties{true, "velno-color", std::string("not base64!")});
  EXPECT_EQ(print_page().scripts.back(),
            set_printer_devmode_script(
                nlohmann::ordered_json{{"printer", "velno-color"}, {"devmodeB64", "not base64!"}}));

  // A dialog that fails to run gives an error rather than the old settings.
  printers.dialog_result = std::unexpected(print::DialogEnd::failed);
  handle_printer_properties(ctx, ev::PrinterProperties{true, "velno-color", sent});
  EXPECT_EQ(print_page().scripts.back(),
            show_print_error_script("プリンタープロパティの取得に失敗しました。"));
}

// The print window's close while the properties dialog is open: the toolkit
// ends the dialog as closed and the close follows once its answer is handled.
TEST_F(PrintHandlers, TheWindowsCloseDuringThePropertiesDialogFollowsIt) {
  open_window();
  platform::Window& window = *shell_.state.print_window;
  auto& printers = shell_.toolkit.printers;
  const std::string sent = base64_encode(*print::get_printer_devmode(printers, "velno-color", nullptr));
  bool open_inside = false;
  // Runs while the dialog is modal. A close request queued under the ModalSection, with its
  // pending events run, leaves the print window open, and open_inside records that.
  printers.while_dialog_open = [&] {
    platform::ModalSection dialog(shell_.toolkit.loop.gate);
    shell_.toolkit.loop.user(window, platform::window_event::CloseRequested{});
    shell_.toolkit.loop.run_pending();
    open_inside = shell_.state.print_window != nullptr;
  };
  printers.dialog_result = std::unexpected(print::DialogEnd::cancelled);
  // Sent through the queue so that run_event_loop itself dispatches the properties request and
  // then the close that waited for it.
  shell_.queue->proxy().send(ev::PrinterProperties{true, "velno-color", sent});

  EXPECT_EQ(run_event_loop(shell_.toolkit, *shell_.queue, shell_.state), -1);  // nothing quit
  EXPECT_EQ(printers.dialogs_shown.size(), 1u);
  EXPECT_TRUE(open_inside);
  // Once the dialog's answer is handled, the close goes through: the window is gone and the main
  // window is enabled again.
  EXPECT_FALSE(shell_.state.print_window);
  EXPECT_TRUE(shell_.window->enabled);
  EXPECT_EQ(main_page().scripts.back(), set_print_window_launching_script(false));
}

TEST_F(PrintHandlers, APrintResultInTheMainPage) {
  open_window();
  HandlerContext ctx = shell_.context();
  // Results go to the main page only. Success clears the printing state, and a failure's text is
  // built from the nested messages, here in English.
  handle_print_result(ctx, ev::PrintDone{JobResult{true, {}}});
  EXPECT_EQ(main_page().scripts.back(), set_printing_script(false));
  set_language("en");
  handle_print_result(ctx, ev::PrintDone{JobResult{false, Message("rt.render_failed_detail")
                                                               .with_message("detail", Message("detail.out_of_memory"))}});
  EXPECT_EQ(main_page().scripts.back(), show_print_error_script("Rendering failed: There is not enough memory."));
  EXPECT_EQ(print_page().scripts.size(), 1u);  // only its locale script
}

TEST_F(PrintHandlers, APrintRequestWithoutADocumentLeavesTheWindowOpen) {
  open_window();
  // With no document bytes, the request is refused with an alert, the window stays open and no job
  // starts.
  PrintRequest request;
  request.printer = "velno-color";
  request.from_print_window = true;
  request_print(request);
  EXPECT_TRUE(shell_.state.print_window);
  EXPECT_EQ(main_page().scripts.back(), alert_script("ui.open_pdf_first"));
  EXPECT_TRUE(shell_.toolkit.printers.jobs.empty());
}

TEST_F(PrintHandlers, DamagedSettingsCloseTheWindowAndShowTheError) {
  doc().bytes = pages(1);
  open_window();
  PrintRequest request;
  request.printer = "velno-color";
  request.from_print_window = true;
  // Settings that cannot be read close the window and show the error; printing never starts and
  // nothing is queued.
  request.devmode_b64 = "AAA";
  request_print(request);
  EXPECT_FALSE(shell_.state.print_window);
  EXPECT_TRUE(shell_.window->enabled);
  EXPECT_EQ(main_page().scripts.back(),
            show_print_error_script("印刷設定の読み込みに失敗しました（プリンター設定）"));
  EXPECT_FALSE(has_script(main_page(), set_printing_script(true)));
  EXPECT_TRUE(shell_.queued().empty());
}

TEST_F(PrintHandlers, APrintJobFromTheWindowToItsResult) {
  // A document opened from its file prints the file as it is when asked.
  const auto dir = fixture::make_temp_dir("print-handlers");
  // The file is written with one page, its path is kept, and then it is rewritten with three; the
  // three sheets show the job read the file at print time.
  fixture::write_file(dir / "a.pdf", pages(1));
  doc().path = dir / "a.pdf";
  fixture::write_file(dir / "a.pdf", pages(3));
  open_window();
  PrintRequest request;
  request.printer = "velno-color";
  request.from_print_window = true;
  request.devmode_b64 =
      base64_encode(*print::get_printer_devmode(shell_.toolkit.printers, "velno-color", nullptr));
  request_print(request);
  EXPECT_FALSE(shell_.state.print_window);
  EXPECT_EQ(main_page().scripts.back(), set_printing_script(true));

  EXPECT_EQ(finish_job(), (JobResult{true, {}}));
  EXPECT_EQ(main_page().scripts.back(), set_printing_script(false));
  ASSERT_EQ(shell_.toolkit.printers.jobs.size(), 1u);
  EXPECT_EQ(shell_.toolkit.printers.jobs[0]->ticket.title, "velnoPDF");  // the document has no name
  EXPECT_EQ(shell_.toolkit.printers.jobs[0]->sheets.size(), 3u);
  // The profile is kept and written to the settings folder.
  ASSERT_TRUE(shell_.state.print_profiles->profiles.color);
  // The profile read back from disk equals the one in memory, and its path lies under the suite's
  // folder, so the XDG redirect took effect.
  EXPECT_EQ(print::load_print_profiles(), shell_.state.print_profiles->profiles);
  EXPECT_TRUE(print::print_profiles_path().string().starts_with(home_.string()));
  std::filesystem::remove_all(dir);
}

TEST_F(PrintHandlers, ThePrinterListAnswersWhileAJobPrints) {
  // The job waits inside its first sheet until the printer list was answered.
  std::promise<void> printing;
  std::promise<void> go_on;
  std::shared_future<void> go_on_said = go_on.get_future().share();
  // On its first call only, it says printing has started and blocks the job thread until go_on;
  // std::exchange lets later sheets pass straight through.
  shell_.toolkit.printers.adding_sheet = [&printing, go_on_said, first = true]() mutable {
    if (!std::exchange(first, false)) return;
    printing.set_value();
    go_on_said.wait();
  };
  // A stored colour profile, to show that the job's black-and-white profile joins it rather than
  // replacing it.
  shell_.state.print_profiles->profiles.color = print::StoredPrintProfile{"velno-color", "AAAA"};
  doc().bytes = pages(2);
  PrintRequest request;
  request.printer = "velno-mono";
  request.mode = PrintMode::bw;
  request_print(request);
  printing.get_future().wait();

  // The printer list is asked on another thread so the test can time it while the job is held.
  auto answered = std::async(std::launch::async, [this] {
    HandlerContext ctx = shell_.context();
    handle_printers_request(ctx, ev::PrintersRequest{true});
  });
  const bool in_time = answered.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The job is released before the assertion, so a failure does not leave its thread blocked.
  go_on.set_value();
  answered.wait();
  ASSERT_TRUE(in_time) << "the printer list waited for the print job";
  EXPECT_NE(main_page().scripts.back().find(R"("selected":"velno-color")"), std::string::npos)
      << main_page().scripts.back();

  // The job's profile joins the stored one, in memory and in the file.
  EXPECT_TRUE(finish_job().ok);
  const print::PrintProfiles stored = shell_.state.print_profiles->profiles;
  ASSERT_TRUE(stored.bw);
  EXPECT_EQ(stored.bw->printer_name, "velno-mono");
  EXPECT_EQ(stored.color, (print::StoredPrintProfile{"velno-color", "AAAA"}));
  EXPECT_EQ(print::load_print_profiles(), stored);
}

TEST_F(PrintHandlers, AFailedJobAndAProtectedDocument) {
  // An AES-128 document with user password pw, given beforehand, prints both pages under its own
  // name.
  doc().bytes = fixture::encrypt_pdf(pages(2), "pw", "owner", fixture::Encryption::aes128);
  doc().name = "secret.pdf";
  doc().password_required = true;
  doc().password = "pw";
  PrintRequest request;
  request.printer = "velno-color";
  request_print(request);
  EXPECT_TRUE(finish_job().ok);
  EXPECT_EQ(shell_.toolkit.printers.jobs.back()->ticket.title, "secret.pdf");
  EXPECT_EQ(shell_.toolkit.printers.jobs.back()->sheets.size(), 2u);

  set_language("en");
  // Sheet indices are 0-based, so the second sheet's image fails; the fake's stream then ends
  // without finishing and records the job as cancelled.
  shell_.toolkit.printers.job_failures.image_at = 1;
  request_print(request);
  EXPECT_EQ(finish_job(), (JobResult{false, Message("rt.render_failed_detail")
                                                 .with_message("detail", Message::system_reason("no room for the image"))}));
  EXPECT_TRUE(shell_.toolkit.printers.jobs.back()->cancelled);
  // The print system's reason, shown on an English desktop.
  EXPECT_EQ(main_page().scripts.back(), show_print_error_script("Rendering failed: no room for the image"));
}

TEST_F(PrintHandlers, APrintThatFailsWhileTheProgramClosesIsToldInABoxOfItsOwn) {
  std::function<void()> body;
  // Holding the job's body instead of running it keeps the job pending while the close is asked.
  shell_.state.job_threads = [&](std::function<void()> b) { body = std::move(b); };
  set_language("en");
  doc().bytes = pages(2);
  shell_.toolkit.printers.job_failures.image_at = 1;
  PrintRequest request;
  request.printer = "velno-color";
  request_print(request);
  ASSERT_TRUE(body);
  handle_window_event(shell_.state, *shell_.window, platform::window_event::CloseRequested{});
  ASSERT_FALSE(shell_.toolkit.quit_code);
  EXPECT_EQ(main_page().scripts.back(), show_finishing_script(tr("ui.finishing_print_before_close")));

  // Running the body lets the job end with its failure, after which the loop quits with code 0.
  std::thread(std::move(body)).join();
  ASSERT_TRUE(shell_.run_until_quit());
  EXPECT_EQ(shell_.toolkit.quit_code, 0);
  end_after_loop(*shell_.state.writing_jobs, nullptr);
  // Under the notice that covers the page, which the end takes away at once.
  EXPECT_EQ(shell_.toolkit.error_boxes, std::vector<std::string>{"Rendering failed: no room for the image"});
  EXPECT_EQ(main_page().scripts.back(), set_printing_script(false));
  EXPECT_TRUE(shell_.toolkit.printers.jobs.back()->cancelled);
}

TEST_F(PrintHandlers, TheClosingNoticeNamesWhatItWaitsFor) {
  // finishing_text_key names the kinds of job still entered: none, or only file jobs, give the
  // general text; a print and a file give the combined one; a print alone gives the print one.
  auto jobs = std::make_shared<RunningJobs>();
  EXPECT_EQ(finishing_text_key(*jobs), "ui.finishing_before_close");
  auto file = jobs->enter();
  EXPECT_EQ(finishing_text_key(*jobs), "ui.finishing_before_close");
  auto print = jobs->enter(RunningJobs::Kind::print);
  EXPECT_EQ(finishing_text_key(*jobs), "ui.finishing_print_and_files_before_close");
  // Each token returned by enter keeps its job counted until the token is reset.
  file.reset();
  EXPECT_EQ(finishing_text_key(*jobs), "ui.finishing_print_before_close");
  EXPECT_EQ(jobs->count(), 1u);
  print.reset();
  EXPECT_EQ(jobs->count(), 0u);
}

}  // namespace
}  // namespace velno
