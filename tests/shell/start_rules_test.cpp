// Start-up and browser-control rules that need no window: which argument or
// dropped file is opened, display names, browser arguments, the page address,
// the error text of a failed browser control, and the menu tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/menu_model.hpp"
#include "app/pdf_paths.hpp"
#include "app/webview_host.hpp"
#include "base/app_info.hpp"
#include "i18n/i18n.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

// Each case lists the whole argv with the program name first, and only argv[1] is examined. It is
// opened when its extension is .pdf in any ASCII case. A PDF named later does not count, and
// neither does a first argument that is an option. Names that merely contain or end in "pdf"
// without a real .pdf extension give nothing.
TEST(StartRules, FirstPdfArgument) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> opened;
  };
  const std::vector<Case> cases = {
      {{"velnopdf", "Report.PDF"}, "Report.PDF"},       // ASCII case ignored
      {{"velnopdf", "sub/a.pdf"}, "sub/a.pdf"},         // kept relative, as given
      {{"velnopdf", "a.pDf", "b.pdf"}, "a.pDf"},
      {{"velnopdf", "--verbose", "a.pdf"}, std::nullopt},  // only the first argument counts
      {{"velnopdf"}, std::nullopt},
      {{"velnopdf", "a.pdf.txt"}, std::nullopt},
      {{"velnopdf", "pdf"}, std::nullopt},
      {{"velnopdf", ".pdf"}, std::nullopt},             // a hidden name, no extension
      {{"velnopdf", "a.pdfx"}, std::nullopt},
      {{"velnopdf", "a.\xC3\xB0" "df"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = first_pdf_argument(c.argv);
    // The failure label is the first argument, or "(none)" when argv holds only the program name,
    // because reading c.argv[1] would then be out of range.
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    // ASSERT returns from the whole test on a mismatch, so the comparison below only runs when
    // both sides hold a path.
    ASSERT_EQ(got.has_value(), c.opened.has_value());
    if (got) {
      // native() compares the path text exactly as stored, so a relative argument such as
      // sub/a.pdf must come back unchanged, not made absolute.
      EXPECT_EQ(got->native(), *c.opened);
    }
  }
}

TEST(StartRules, FirstDroppedPdf) {
  using P = std::filesystem::path;
  // Dropped files differ from arguments: every path is scanned in order and the first with a
  // case-insensitive .pdf extension wins, here B.PDF ahead of c.pdf. A list without a PDF, or an
  // empty list, gives nullopt.
  EXPECT_EQ(first_dropped_pdf(std::vector<P>{"/t/notes.txt", "/t/B.PDF", "/t/c.pdf"}), P("/t/B.PDF"));
  EXPECT_EQ(first_dropped_pdf(std::vector<P>{"/t/a.txt", "/t/b.png"}), std::nullopt);
  EXPECT_EQ(first_dropped_pdf(std::vector<P>{}), std::nullopt);
}

// The last path component is shown, non-ASCII names included. "selected.pdf" is the fallback when
// the path ends in a separator or is the root, since then no file name is left.
TEST(StartRules, DisplayName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/u/Report.PDF", "Report.PDF"},
      {"a.pdf", "a.pdf"},
      {"/home/u/報告.pdf", "報告.pdf"},
      {"/home/u/", "selected.pdf"},
      {"/", "selected.pdf"},
      {"/home/u/bad\xFFname.pdf", "bad\xEF\xBF\xBDname.pdf"},  // invalid UTF-8 replaced
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(display_name(path), name) << path;
}

// An unset or non-UTF-8 value gives the sRGB colour-profile default. After trimming whitespace,
// including ideographic spaces, a value that is empty or reads as off, none, false or 0 (mixed
// case shown) turns extra arguments off. Any other value is passed on trimmed at the ends but
// untouched inside.
TEST(BrowserControl, BrowserArguments) {
  const std::string srgb = "--force-color-profile=srgb";
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {std::nullopt, srgb},
      {"\xFF--bad", srgb},  // not valid UTF-8: as if unset
      {"  Off  ", std::nullopt},
      {"\xE3\x80\x80none\xE3\x80\x80", std::nullopt},  // ideographic spaces trimmed
      {"FALSE", std::nullopt},
      {"0", std::nullopt},
      {"   ", std::nullopt},
      {"--lang=en", "--lang=en"},
      {" --a --b ", "--a --b"},
      {"offline", "offline"},
  };
  for (const auto& c : cases) {
    // The view points into c.value, which lives in cases for the whole loop, so it stays valid
    // during the call.
    const std::optional<std::string_view> value =
        c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    // value_or labels the unset case "(unset)" in failure messages.
    EXPECT_EQ(browser_arguments(value), c.arguments) << c.value.value_or("(unset)");
  }
}

// Only the exact text "1" turns font debugging on, while "true", a leading zero, a leading space
// and an empty value do not. Each setenv overwrites the previous case, and the variable is removed
// afterwards so later tests see it unset, which must also read as off.
TEST(BrowserControl, DebugModeOnlyForExactlyOne) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"1", true}, {"true", false}, {"01", false}, {" 1", false}, {"", false}};
  for (const auto& [value, on] : cases) {
    ::setenv("VELNO_DEBUG_FONTS", value, 1);
    EXPECT_EQ(debug_fonts_enabled(), on) << value;
  }
  ::unsetenv("VELNO_DEBUG_FONTS");
  EXPECT_FALSE(debug_fonts_enabled());
  // The debugFonts=1 query is appended only when true is passed.
  EXPECT_EQ(default_page_address(false), "velno://localhost/index.html");
  EXPECT_EQ(default_page_address(true), "velno://localhost/index.html?debugFonts=1");
}

// Only the lowercase velno scheme with the exact host localhost counts. A host that merely begins
// with localhost, another scheme, about:blank and an upper-case scheme are all refused.
TEST(BrowserControl, OwnPages) {
  EXPECT_TRUE(is_own_page_uri("velno://localhost/index.html?printWindow=1"));
  EXPECT_FALSE(is_own_page_uri("velno://localhost.evil/index.html"));
  EXPECT_FALSE(is_own_page_uri("https://localhost/index.html"));
  EXPECT_FALSE(is_own_page_uri("about:blank"));
  EXPECT_FALSE(is_own_page_uri("VELNO://localhost/"));
}

TEST(BrowserControl, InitErrorTextChoosesRuntimeMissing) {
  // English is fixed so that the expected text built with tr_with_params comes from the same table
  // as the function under test.
  set_language("en");
  // Marked true are a class-registration failure, that HRESULT text, a mention of the runtime, and
  // the environment call reported as NOT succeeding. A plain "failed" from the same call and a
  // timeout expect the generic message.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Class Not Registered", true},
      {"HRESULT 0x80040154", true},
      {"the WebView2 Runtime is gone", true},
      {"CreateCoreWebView2Environment did NOT succeed", true},
      {"CreateCoreWebView2Environment failed", false},
      {"timed out", false},
  };
  for (const auto& [error, missing] : cases) {
    const std::string text = webview_init_error_text("Main Window", error);
    const std::string expected = tr_with_params(
        missing ? "err.webview_init_runtime_missing" : "err.webview_init_generic",
        {{"context", "Main Window"}, {"detail", error}});
    EXPECT_EQ(text, expected) << error;
    // Whichever message key is chosen, the raw error text is substituted into it unchanged.
    EXPECT_NE(text.find(error), std::string::npos) << "the detail is shown as given";
  }
}

// What create_webview hands the host for each kind of window.
TEST(BrowserControl, CreateWebviewWiring) {
  ::unsetenv("VELNO_DEBUG_FONTS");
  // The fakes record the last created view in last_view, so each create_webview call is read back
  // through toolkit.last_view->setup. The font-debug variable is cleared first so the main page
  // address has no debug query.
  testing::FakeToolkit toolkit;
  testing::FakeWindow window;
  platform::WebContext context;
  // The view's callbacks post through queue->proxy(), and the test reads what they posted with
  // pop.
  auto queue = EventQueue::create({});

  WebviewOptions main_options;
  // The embedded double quote must come out backslash-escaped inside the JavaScript string literal
  // of the third init script.
  main_options.apply_file_name = "a\"b.pdf";
  main_options.main_window = true;
  auto main = create_webview(toolkit, window, context, queue->proxy(), main_options);
  ASSERT_TRUE(main.has_value());
  const platform::BrowserViewSpec& setup = toolkit.last_view->setup;
  EXPECT_EQ(setup.page_address, "velno://localhost/index.html");
  // Main window order: the IPC bridge first, then the platform capabilities, then the apply-file
  // script.
  ASSERT_EQ(setup.init_scripts.size(), 3u);
  EXPECT_EQ(setup.init_scripts[0], kIpcBridgeScript);
  EXPECT_EQ(setup.init_scripts[1], "\nwindow.velnoPlatformCaps = { nativePrint: true };\n");
  EXPECT_NE(setup.init_scripts[2].find("const file = \"a\\\"b.pdf\";"), std::string::npos);
  EXPECT_EQ(setup.browser_arguments, "--force-color-profile=srgb");

  // Messages count only from the program's own pages.
  setup.on_message(R"({"kind":"page-changed","payload":{"currentPage":4}})", "https://example.com/");
  // A message from a foreign origin is dropped without an event, and the same payload from the
  // program's page then becomes PageChanged with page 4.
  EXPECT_FALSE(queue->pop().has_value());
  setup.on_message(R"({"kind":"page-changed","payload":{"currentPage":4}})", "velno://localhost/index.html");
  auto event = queue->pop();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(*event, UserEvent(ev::PageChanged{4}));

  // Dropped files: the first PDF opens, anything else is ignored.
  ASSERT_TRUE(setup.on_drop);
  // Only the first drop, holding b.PDF, posts an event. The second holds no PDF and posts nothing,
  // so one pop empties the queue.
  setup.on_drop({"/t/a.txt", "/t/b.PDF", "/t/c.pdf"});
  setup.on_drop({"/t/a.txt"});
  event = queue->pop();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(*event, UserEvent(ev::OpenDroppedFile{"/t/b.PDF"}));
  EXPECT_FALSE(queue->pop().has_value());

  // Without a file no apply-file script; the extra script comes last; a
  // window without the drop handler lets its page take drops.
  WebviewOptions merge_options;
  merge_options.page_address = "velno://localhost/index.html?mergeWindow=1";
  merge_options.extra_script = "extra();";
  merge_options.drop_handler = false;
  auto merge = create_webview(toolkit, window, context, queue->proxy(), merge_options);
  ASSERT_TRUE(merge.has_value());
  const platform::BrowserViewSpec& merge_spec = toolkit.last_view->setup;
  EXPECT_EQ(merge_spec.page_address, "velno://localhost/index.html?mergeWindow=1");
  ASSERT_EQ(merge_spec.init_scripts.size(), 3u);
  EXPECT_EQ(merge_spec.init_scripts[2], "extra();");
  // With drop_handler false the spec's on_drop stays empty.
  EXPECT_FALSE(merge_spec.on_drop);
}

// Depth-first pre-order walk: each entry is appended before its children, at every depth.
void collect(std::span<const MenuEntry> entries, std::vector<const MenuEntry*>& out) {
  for (const MenuEntry& e : entries) {
    out.push_back(&e);
    collect(e.children, out);
  }
}

// Multisets make a key that appears twice in the tree fail the comparison, so every submenu and
// item key must appear exactly once. Every entry starts enabled except the save-with-same-password
// item.
TEST(MenuTree, HoldsEveryEntryOnce) {
  std::vector<const MenuEntry*> all;
  collect(menu_bar_tree(), all);
  std::multiset<std::string_view> submenus, items;
  int separators = 0;
  for (const MenuEntry* e : all) {
    if (e->kind == MenuEntry::Kind::submenu) submenus.insert(e->key);
    if (e->kind == MenuEntry::Kind::item) items.insert(e->key);
    if (e->kind == MenuEntry::Kind::separator) ++separators;
    EXPECT_EQ(e->enabled_at_start, e->key != kSaveEncryptedSameKey) << e->key;
  }
  EXPECT_EQ(submenus, std::multiset<std::string_view>(kSubmenuKeys.begin(), kSubmenuKeys.end()));
  EXPECT_EQ(items, std::multiset<std::string_view>(kMenuItemKeys.begin(), kMenuItemKeys.end()));
  EXPECT_EQ(separators, 6);

  std::vector<std::string_view> top;
  for (const MenuEntry& e : menu_bar_tree()) top.push_back(e.key);
  EXPECT_EQ(top, (std::vector<std::string_view>{"menu.file", "menu.edit", "menu.settings", "menu.help"}));
  // The File menu has 13 children counting separators, with the encrypted-save entry at index 6
  // and exit last at index 12. The Edit menu has 9.
  const auto& file = menu_bar_tree()[0].children;
  ASSERT_EQ(file.size(), 13u);
  EXPECT_EQ(file[6].key, "menu.save_encrypted");
  EXPECT_EQ(file[12].key, "menu.exit");
  EXPECT_EQ(menu_bar_tree()[1].children.size(), 9u);
}

// One pass is expected to set 34 labels. Relabelling the same fake after switching to Japanese
// overwrites the labels in place, so relabel_menus can be run again whenever the language changes.
TEST(MenuTree, RelabelUsesTheCurrentLanguage) {
  testing::FakeMenus menus;
  set_language("en");
  relabel_menus(menus);
  EXPECT_EQ(menus.labels.size(), 34u);
  EXPECT_EQ(menus.labels["menu.file"], "File");
  EXPECT_EQ(menus.labels["menu.delete"], "Delete Pages");
  EXPECT_EQ(menus.labels["menu.save_encrypted_same"], "Save with Same Password");
  set_language("ja");
  relabel_menus(menus);
  EXPECT_EQ(menus.labels["menu.file"], "ファイル");
  EXPECT_EQ(menus.labels["menu.exit"], "終了");
}

}  // namespace
}  // namespace velno
