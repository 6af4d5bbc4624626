// The event loop's own branches and opening documents, against a fake toolkit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/atomic_file.hpp"
#include "app/event_loop.hpp"
#include "app/handlers/print_window_handler.hpp"
#include "app/open_document.hpp"
#include "app/page_scripts.hpp"
#include "app/webview_host.hpp"
#include "app/window_state.hpp"
#include "i18n/i18n.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::FakeShell;
namespace we = platform::window_event;

// Hands every queued event to the loop's handler, as the main loop does.
void drain(FakeShell& shell) {
  while (auto e = shell.queue->pop()) handle_user_event(shell.state, std::move(*e));
}

// Marks the shared document unsaved under its mutex with the given display name and a fixed path,
// so a test can see whether a later open replaced that path or a cancel left it.
void set_unsaved(FakeShell& shell, std::optional<std::string> name) {
  std::lock_guard lock(shell.state.document->mutex);
  shell.state.document->unsaved = true;
  shell.state.document->name = std::move(name);
  shell.state.document->path = "/old/old.pdf";
}

// Two drops are queued before a single drain. Each open tells the page a file is pending and
// advances open_generation, which ends at 2. Only B's deferred load, tagged 2, reaches the page as
// a try script. The open also clears the earlier bytes, password and password flag.
TEST(OpenDocument, OnlyTheNewestOpenApplies) {
  FakeShell shell;
  {
    std::lock_guard lock(shell.state.document->mutex);
    shell.state.document->bytes = std::vector<std::uint8_t>{1, 2, 3};
    shell.state.document->password = "secret";
    shell.state.document->password_required = true;
  }
  // Switched on first so the test can see an open switch the encrypted-same save item off.
  shell.menus->enabled["menu.save_encrypted_same"] = true;
  shell.queue->proxy().send(ev::OpenDroppedFile{"/docs/A.pdf"});
  shell.queue->proxy().send(ev::OpenDroppedFile{"/docs/B.pdf"});
  drain(shell);

  EXPECT_EQ(*shell.state.open_generation, 2u);
  // The title takes the file's name, not its full path.
  EXPECT_EQ(shell.window->title, "velnoPDF — B.pdf");
  const DocumentState& doc = *shell.state.document;
  EXPECT_EQ(doc.path, std::filesystem::path("/docs/B.pdf"));
  EXPECT_EQ(doc.name, "B.pdf");
  EXPECT_FALSE(doc.bytes.has_value());
  EXPECT_FALSE(doc.password.has_value());
  EXPECT_FALSE(doc.password_required);
  EXPECT_FALSE(doc.unsaved);
  EXPECT_TRUE(doc.opening);  // until a page of it is answered
  EXPECT_FALSE(shell.menus->enabled["menu.save_encrypted_same"]);
  // Both opens told the page a file is pending; only B was loaded.
  EXPECT_EQ(shell.view->scripts,
            (std::vector<std::string>{set_pdf_file_pending_script("A.pdf"), set_pdf_file_pending_script("B.pdf"),
                                      set_pdf_file_try_script("B.pdf", 2)}));
}

// A deferred open tagged 4 arrives after generation 5 was issued. It leaves the document's path
// unset and sends no script to the page.
TEST(OpenDocument, StaleDeferredOpenIsDropped) {
  FakeShell shell;
  *shell.state.open_generation = 5;
  HandlerContext ctx = shell.context();
  handle_open_file_deferred(ctx, ev::OpenFileDeferred{4, "/a.pdf", "a.pdf"});
  EXPECT_FALSE(shell.state.document->path.has_value());
  EXPECT_TRUE(shell.view->scripts.empty());
}

// Runs once per answer, each on a fresh shell. A false answer must leave the old path, the unsaved
// flag, the title and the page exactly as they were. A true answer goes on with the open.
TEST(OpenDocument, UnsavedChangesAskBeforeADropOpens) {
  set_language("en");
  for (bool ok : {false, true}) {
    FakeShell shell;
    set_unsaved(shell, "old.pdf");
    shell.window->title = "before";
    shell.window->answer = ok;
    shell.queue->proxy().send(ev::OpenDroppedFile{"/new/new.pdf"});
    drain(shell);
    ASSERT_EQ(shell.window->questions.size(), 1u);
    EXPECT_EQ(shell.window->questions[0], tr("confirm.discard_unsaved"));
    if (ok) {
      EXPECT_EQ(shell.state.document->path, std::filesystem::path("/new/new.pdf"));
      EXPECT_EQ(shell.window->title, "velnoPDF — new.pdf");
    } else {  // Cancel leaves the document, the title and the page untouched
      EXPECT_EQ(shell.state.document->path, std::filesystem::path("/old/old.pdf"));
      EXPECT_TRUE(shell.state.document->unsaved);
      EXPECT_EQ(shell.window->title, "before");
      EXPECT_TRUE(shell.view->scripts.empty());
    }
  }
}

// The drop is rejected before the unsaved-changes question. So no question is asked and no open
// event is queued, even though the document is unsaved.
TEST(OpenDocument, DroppedFileThatIsNoPdfIsIgnored) {
  FakeShell shell;
  set_unsaved(shell, "old.pdf");
  handle_window_event(shell.state, *shell.window, we::FileDropped{"/t/readme.txt"});
  EXPECT_TRUE(shell.window->questions.empty());
  EXPECT_TRUE(shell.queued().empty());
}

// mark_unsaved always sets the flag but rewrites the title only when the document has a name. The
// title's unsaved marker follows the language set at the time of the call.
TEST(OpenDocument, MarkUnsavedTitle) {
  set_language("en");
  FakeShell shell;
  shell.window->title = "velnoPDF v0.6.6";
  HandlerContext ctx = shell.context();
  mark_unsaved(ctx);  // no name: only the flag
  EXPECT_TRUE(shell.state.document->unsaved);
  EXPECT_EQ(shell.window->title, "velnoPDF v0.6.6");
  shell.state.document->name = "a.pdf";
  mark_unsaved(ctx);
  EXPECT_EQ(shell.window->title, "velnoPDF — (Unsaved) a.pdf");
  set_language("ja");
  mark_unsaved(ctx);
  EXPECT_EQ(shell.window->title, "velnoPDF — (未保存)a.pdf");
}

// An absolute path gives its parent folder. A relative one is joined onto cwd, so "a.pdf" with
// /work gives /work. Without a cwd the relative parent stays relative ("sub"). The root maps to
// itself.
TEST(OpenDocument, DocumentFolder) {
  using P = std::filesystem::path;
  const std::optional<P> cwd = P("/work");
  EXPECT_EQ(document_folder("/docs/a.pdf", cwd), P("/docs"));
  EXPECT_EQ(document_folder("a.pdf", cwd), P("/work"));
  EXPECT_EQ(document_folder("sub/a.pdf", cwd), P("/work/sub"));
  EXPECT_EQ(document_folder("sub/a.pdf", std::nullopt), P("sub"));
  EXPECT_EQ(document_folder("/", cwd), P("/"));
}

TEST(OpenDocument, ShowCurrentFileFolder) {
  set_language("en");
  FakeShell shell;
  HandlerContext ctx = shell.context();
  // With no document path, the user only gets an alert, and the toolkit is never asked to open a
  // folder.
  open_current_file_folder(ctx);
  EXPECT_EQ(shell.view->scripts, std::vector<std::string>{alert_script("ui.current_pdf_location_missing")});
  EXPECT_TRUE(shell.toolkit.opened_folders.empty());

  shell.view->scripts.clear();
  shell.state.document->path = "/docs/a.pdf";
  // The toolkit's error text is passed on inside the localised alert message.
  shell.toolkit.open_folder_error = "no handler";
  open_current_file_folder(ctx);
  EXPECT_EQ(shell.toolkit.opened_folders, std::vector<std::filesystem::path>{"/docs"});
  EXPECT_EQ(shell.view->scripts, std::vector<std::string>{alert_message_script("Failed to open the file manager: no handler")});
}

// Page numbers are stored as sent, except 0, which is raised to 1.
TEST(EventLoop, PageChangedStoresAtLeastOne) {
  FakeShell shell;
  for (auto [sent, stored] : {std::pair{0u, 1u}, {7u, 7u}, {90000u, 90000u}}) {
    handle_user_event(shell.state, ev::PageChanged{sent});
    EXPECT_EQ(*shell.state.current_page, stored);
  }
}

TEST(EventLoop, ThemeFollowsThePageAndTheFocus) {
  FakeShell shell;
  // While the theme is light, a focus change leaves the title bar alone and records no theme.
  handle_window_event(shell.state, *shell.window, we::FocusChanged{false});
  EXPECT_TRUE(shell.window->themes.empty());  // light: the focus does not touch the title bar
  handle_user_event(shell.state, ev::SetNativeTheme{true});
  handle_window_event(shell.state, *shell.window, we::FocusChanged{true});
  // Each entry is dark, focused, follows_desktop. Turning dark records one entry, and the later
  // focus gain records a second with focused set.
  EXPECT_EQ(shell.window->themes, (std::vector<testing::FakeWindow::Theme>{{true, false, false}, {true, true, false}}));
  // The page's "auto": the desktop's preference applies, also when the focus changes.
  handle_user_event(shell.state, ev::SetNativeTheme{true, true});
  handle_window_event(shell.state, *shell.window, we::FocusChanged{false});
  EXPECT_EQ(shell.window->themes.back(), (testing::FakeWindow::Theme{true, false, true}));
  handle_user_event(shell.state, ev::ShowMainContextMenu{});
  EXPECT_EQ(shell.menus->context_menus, 1);
}

// The fake window reports scale 2, so physical values are halved. Moved{300,-40} stores 150,-20, a
// negative y kept as is. Resized{1000,700} stores 500x350, fits the view once and sends one resize
// script. ScaleChanged{1200,900} stores width 600 and fits the view again.
TEST(EventLoop, ResizeAndMoveUpdateThePlacementInLogicalPixels) {
  FakeShell shell;  // scale factor 2
  handle_window_event(shell.state, *shell.window, we::Moved{300, -40});
  handle_window_event(shell.state, *shell.window, we::Resized{1000, 700});
  const WindowPlacement& p = shell.state.placement->placement;
  EXPECT_EQ(p.x, 150.0);
  EXPECT_EQ(p.y, -20.0);
  EXPECT_EQ(p.width, 500.0);
  EXPECT_EQ(p.height, 350.0);
  EXPECT_EQ(shell.view->fits, 1);
  EXPECT_EQ(shell.view->scripts, std::vector<std::string>{resize_script()});
  handle_window_event(shell.state, *shell.window, we::ScaleChanged{1200, 900});
  EXPECT_EQ(p.width, 600.0);
  EXPECT_EQ(shell.view->fits, 2);
}

TEST(EventLoop, TheCloseButtonAndExitEndTheProgramTheSameWay) {
  // A per-process folder under the system temp directory, emptied first so no earlier run's file
  // is present.
  const auto home = std::filesystem::temp_directory_path() / ("velno-shell-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  const std::filesystem::path state_file = window_state_path();
  // Stops the test before a close could write over a real settings file, if the path did not
  // follow XDG_CONFIG_HOME.
  ASSERT_TRUE(state_file.string().starts_with(home.string())) << "settings must land in the test folder";
  set_language("en");

  struct Way {
    const char* what;
    void (*ask)(FakeShell&);
  } ways[] = {
      {"close button", [](FakeShell& s) { handle_window_event(s.state, *s.window, we::CloseRequested{}); }},
      {"File > Exit", [](FakeShell& s) { handle_user_event(s.state, ev::MenuCommand{"menu.exit"}); }},
  };
  for (const Way& way : ways) {
    // Removed for each way, so the cancel step can check that nothing was written.
    std::filesystem::remove(state_file);
    // Unsaved changes and Cancel: the window stays, nothing is written.
    FakeShell shell;
    set_unsaved(shell, "a.pdf");
    shell.window->answer = false;
    way.ask(shell);
    EXPECT_EQ(shell.window->questions, std::vector<std::string>{tr("confirm.close_unsaved")}) << way.what;
    EXPECT_FALSE(shell.toolkit.quit_code.has_value()) << way.what;
    EXPECT_FALSE(std::filesystem::exists(state_file)) << way.what;

    // OK: the placement is taken from the window as it is now and saved; exit 0.
    shell.window->answer = true;
    // At close, the placement is read from this geometry rather than from earlier events. Halving
    // 240,160,2048,1400 gives 120,80,1024,700, with maximised kept true, and that is exactly what
    // the saved JSON holds.
    shell.window->geo = {240, 160, 2048, 1400, 2, true};
    way.ask(shell);
    EXPECT_EQ(shell.toolkit.quit_code, 0) << way.what;
    EXPECT_EQ(shell.state.placement->placement, (WindowPlacement{120.0, 80.0, 1024.0, 700.0, true})) << way.what;
    EXPECT_EQ(read_file(state_file).value_or(""),
              "{\n  \"x\": 120.0,\n  \"y\": 80.0,\n  \"width\": 1024.0,\n  \"height\": 700.0,\n"
              "  \"maximized\": true\n}")
        << way.what;

    // Nothing unsaved: no question.
    FakeShell saved;
    way.ask(saved);
    EXPECT_TRUE(saved.window->questions.empty()) << way.what;
    EXPECT_EQ(saved.toolkit.quit_code, 0) << way.what;
  }
  std::filesystem::remove_all(home);
}

TEST(EventLoop, OnlyTheMainWindowsPageMovesTheCurrentPage) {
  FakeShell shell;
  HandlerContext ctx = shell.context();
  // The same page-changed message is sent from both views. Only the URL the message came from
  // tells the print window and the main window apart.
  const std::string page_3 = R"({"kind":"page-changed","payload":{"currentPage":3}})";
  handle_user_event(shell.state, ev::PageChanged{2});
  // The print window's preview pages on: the main window still shows page 2.
  open_print_window(ctx, ev::PrintWindowOpen{false, 2}, *shell.state.web_context);
  ASSERT_TRUE(shell.state.print_webview);
  // Calls the last created view's message callback directly, as its page would. The printWindow
  // query marks it as the print preview, and its page change is not applied.
  shell.toolkit.last_view->setup.on_message(page_3, "velno://localhost/index.html?printWindow=1");
  drain(shell);
  EXPECT_EQ(*shell.state.current_page, 2u);

  WebviewOptions options;
  options.main_window = true;
  // Created with main_window set, so this view's page-changed message does move the current page,
  // to 3.
  auto main_page = create_webview(shell.toolkit, *shell.window, *shell.state.web_context, shell.state.proxies[0], options);
  ASSERT_TRUE(main_page);
  shell.toolkit.last_view->setup.on_message(page_3, "velno://localhost/index.html");
  drain(shell);
  EXPECT_EQ(*shell.state.current_page, 3u);
}

// A window the state does not hold: both its close request and its file drop are ignored, with no
// quit and nothing queued.
TEST(EventLoop, EventsOfUnknownWindowsAreDropped) {
  FakeShell shell;
  testing::FakeWindow stranger;
  handle_window_event(shell.state, stranger, we::CloseRequested{});
  handle_window_event(shell.state, stranger, we::FileDropped{"/t/a.pdf"});
  EXPECT_FALSE(shell.toolkit.quit_code.has_value());
  EXPECT_TRUE(shell.queued().empty());
}

}  // namespace
}  // namespace velno
