// The menu's commands against a fake window toolkit: the dispatch table, the
// application commands, the document and tool commands and the page commands,
// with the pinned PDFium and qpdf doing the document work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/about_info.hpp"
#include "app/event_loop.hpp"
#include "app/handlers/menu_commands.hpp"
#include "app/handlers/merge_job.hpp"
#include "app/handlers/page_edit_handler.hpp"
#include "app/menu_model.hpp"
#include "app/page_scripts.hpp"
#include "app/protocol/document_source.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::ChooserRequest;
using testing::FakeShell;
using testing::FakeView;
using Bytes = std::vector<std::uint8_t>;
using Scripts = std::vector<std::string>;

// The alert a handler shows for a runtime message: the text passed through
// localize_runtime_message for the current language, then wrapped in the alert script.
std::string alert_text(const std::string& text) {
  return alert_message_script(localize_runtime_message(text));
}

// A PDF of `count` pages of 612 by 792 points; page p draws the text "Pp", so that tests can tell
// pages apart by content. For example, pages(3) holds P1, P2 and P3.
Bytes pages(std::size_t count) {
  std::vector<fixture::Page> list;
  for (std::size_t p = 1; p <= count; ++p) {
    list.push_back({612, 792, 0, "BT /F1 12 Tf 72 700 Td (P" + std::to_string(p) + ") Tj ET"});
  }
  return fixture::make_pdf(list);
}

// Fixture with a fake shell and a handler context taken from it at construction. Each test starts
// in Japanese with a temporary folder of its own, removed afterwards.
class MenuCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    dir_ = fixture::make_temp_dir("menu");
  }
  void TearDown() override {
    set_language("ja");
    std::filesystem::remove_all(dir_);
  }

  // `pdf` as the open document, read from a file named doc.pdf.
  void open(const Bytes& pdf, std::optional<std::string> password = std::nullopt) {
    // The file is written to disk, and the path and name are set but no bytes are held, so
    // commands read the document from the file.
    const auto path = dir_ / "doc.pdf";
    fixture::write_file(path, pdf);
    doc().path = path;
    doc().name = "doc.pdf";
    // Any password given marks the document as protected, an empty one included.
    doc().password_required = password.has_value();
    doc().password = std::move(password);
  }
  // The command, and the document job it started run to its end.
  void choose(std::string_view key) {
    // The command is dispatched, then finish_command runs whatever job it started to its end; the
    // key is reported if that fails.
    handle_menu_event(ctx_, std::string(key), *shell_.state.web_context);
    ASSERT_TRUE(shell_.finish_command()) << key;
  }
  // Handles `event` and every event that follows from it, as the loop does.
  void run(UserEvent event) {
    // Handles the event, then pops and handles everything handlers queued, oldest first, until the
    // queue is empty.
    handle_user_event(shell_.state, std::move(event));
    while (std::optional<UserEvent> next = shell_.queue->pop()) handle_user_event(shell_.state, std::move(*next));
  }
  Scripts& scripts() { return shell_.view->scripts; }
  DocumentState& doc() { return *shell_.state.document; }

  FakeShell shell_;
  // Initialised after shell_, since it is declared after it, so shell_ is complete when context()
  // is called.
  HandlerContext ctx_ = shell_.context();
  std::filesystem::path dir_;
};

TEST_F(MenuCommands, UnknownKeysDoNothing) {
  open(pages(1));
  // An empty key, submenu keys, a key with an extra suffix and a key in the wrong case: none of
  // them names a command.
  for (std::string_view key :
       {"", "menu.file", "menu.insert", "menu.open_file.extra", "MENU.EXIT"}) {
    choose(key);
  }
  // None of them wrote a script, queued an event or asked to quit.
  EXPECT_TRUE(scripts().empty());
  EXPECT_TRUE(shell_.queued().empty());
  EXPECT_FALSE(shell_.toolkit.quit_code);
}

TEST(MenuTable, EveryItemHasACommand) {
  // Each item key has a command and no submenu key has one, so a submenu chosen by key falls into
  // the unknown-key path.
  for (std::string_view key : kMenuItemKeys) EXPECT_NE(find_menu_command(key), nullptr) << key;
  for (std::string_view key : kSubmenuKeys) EXPECT_EQ(find_menu_command(key), nullptr) << key;
}

TEST_F(MenuCommands, ExitWithNothingUnsavedEndsWithZeroAndNothingAfterItRuns) {
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  open(pages(1));
  // Queued before the loop runs, exit first; the two commands after it are never handled.
  for (std::string_view key : {"menu.exit", "menu.about", "menu.language_en"}) {
    shell_.state.proxies[0].send(ev::MenuCommand{std::string(key)});
  }
  // The loop returns 0. No about dialog, no question and a language still Japanese show that
  // nothing after the exit ran.
  EXPECT_EQ(run_event_loop(shell_.toolkit, *shell_.queue, shell_.state), 0);
  EXPECT_TRUE(shell_.window->questions.empty());
  EXPECT_TRUE(scripts().empty());
  EXPECT_EQ(current_language(), "ja");
  // The window state is written under the config folder that XDG_CONFIG_HOME was set to above.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config" / "velnoPDF" / "window_state.json"));
}

TEST_F(MenuCommands, LanguageRelabelsTheMenusAndEveryOpenPage) {
  // Print and merge views are installed so that a language change has three open pages to reach.
  auto print_view = std::make_unique<FakeView>();
  auto merge_view = std::make_unique<FakeView>();
  FakeView* print = print_view.get();
  FakeView* merge = merge_view.get();
  shell_.state.print_webview = std::move(print_view);
  shell_.state.merge_webview = std::move(merge_view);

  choose("menu.language_en");
  EXPECT_EQ(current_language(), "en");
  const auto& labels = shell_.menus->labels;
  // Every submenu and every item gets a label, including submenus that are not open.
  EXPECT_EQ(labels.size(), kSubmenuKeys.size() + kMenuItemKeys.size());
  EXPECT_EQ(labels.at("menu.file"), "File");
  EXPECT_EQ(labels.at("menu.delete"), "Delete Pages");  // a submenu that is not open
  EXPECT_EQ(labels.at("menu.exit"), "Exit");
  // Each open page, the main one and both extra views, gets exactly one locale script.
  for (const FakeView* view : {shell_.view, merge, print}) {
    EXPECT_EQ(view->scripts, Scripts{locale_script()});
  }
  EXPECT_NE(locale_script().find("\"en\""), std::string::npos);

  choose("menu.language_ja");
  EXPECT_EQ(labels.at("menu.file"), "ファイル");
  // The switch back to Japanese sends each view a second locale script.
  EXPECT_EQ(print->scripts.size(), 2u);
}

TEST_F(MenuCommands, PrintOpensThePrintWindowAtTheCurrentPage) {
  choose("menu.print_bw");
  // With no document, print only alerts and queues nothing.
  EXPECT_EQ(scripts(), Scripts{alert_script("ui.open_pdf_first")});
  EXPECT_TRUE(shell_.queued().empty());

  open(pages(2));
  std::filesystem::remove(*doc().path);  // only a known path is asked for
  // A current page of 0 is sent as page 1, while page 7 is sent as it is.
  shell_.state.current_page->store(0);
  choose("menu.print_bw");
  shell_.state.current_page->store(7);
  choose("menu.print_color");
  const auto sent = shell_.queued();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], UserEvent(ev::PrintWindowOpen{false, 1}));
  EXPECT_EQ(sent[1], UserEvent(ev::PrintWindowOpen{true, 7}));
}

TEST_F(MenuCommands, SaveWithTheSamePassword) {
  // Not protected: nothing at all.
  open(pages(1));
  choose("menu.save_encrypted_same");
  EXPECT_TRUE(scripts().empty());
  EXPECT_TRUE(shell_.queued().empty());

  // With the password cached, the save is sent at once.
  doc().password_required = true;
  // The cached password is sent exactly as held, surrounding spaces included.
  doc().password = " pw ";
  choose("menu.save_encrypted_same");
  auto sent = shell_.queued();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], UserEvent(ev::SaveEncrypted{true, " pw "}));
  EXPECT_TRUE(scripts().empty());

  // Without one, the page asks for it.
  doc().password.reset();
  // With no cached password the page prompts for the same-path save; tr("ui.ui_init_failed") is
  // the prompt script's second argument.
  choose("menu.save_encrypted_same");
  EXPECT_EQ(scripts(), Scripts{prompt_save_encrypted_script(SaveEncryptedPrompt::same_path,
                                                            tr("ui.ui_init_failed"))});
  EXPECT_TRUE(shell_.queued().empty());

  scripts().clear();
  // Without the original path a same-password save cannot be done, even with a password cached,
  // and the command alerts instead.
  doc().path.reset();
  doc().password = "pw";
  choose("menu.save_encrypted_same");
  EXPECT_EQ(scripts(), Scripts{alert_script("ui.need_original_path_for_same_password")});
  EXPECT_TRUE(shell_.queued().empty());

  scripts().clear();
  // Saving with a new password always prompts, whatever is cached.
  choose("menu.save_encrypted_new");
  EXPECT_EQ(scripts(), Scripts{prompt_save_encrypted_script(SaveEncryptedPrompt::new_password,
                                                            tr("ui.ui_init_failed"))});
}

TEST_F(MenuCommands, ExportStartsInTheFolderOfTheOpenFile) {
  // The JPEG dialog script every case below ends with.
  const std::string dialog =
      show_export_images_dialog_script(ExportImageFormat::jpeg, tr("ui.export_ui_init_failed"));
  choose("menu.export_jpeg");
  EXPECT_EQ(scripts(), Scripts{dialog});

  struct Case {
    std::filesystem::path path;
    Scripts expected;
  } cases[] = {
      {"/srv/scans/doc.pdf", {set_export_images_base_dir_script("/srv/scans"), dialog}},
      {"sub/doc.pdf", {set_export_images_base_dir_script("sub"), dialog}},
      {"doc.pdf", {dialog}},  // a bare name has no folder, and "" is never sent
  };
  // For each path the folder script comes before the dialog. "/srv/scans/doc.pdf" gives
  // "/srv/scans", "sub/doc.pdf" gives "sub", and a bare name gives no folder script at all.
  for (const Case& c : cases) {
    scripts().clear();
    doc().path = c.path;
    choose("menu.export_jpeg");
    EXPECT_EQ(scripts(), c.expected) << c.path;
  }
  scripts().clear();
  choose("menu.export_png");
  EXPECT_EQ(scripts(), Scripts{show_export_images_dialog_script(ExportImageFormat::png,
                                                                tr("ui.export_ui_init_failed"))});
}

TEST_F(MenuCommands, PageDialogsAndTheme) {
  // These three dialogs open with no document.
  choose("menu.rotate");
  choose("menu.extract");
  choose("menu.theme_settings");
  EXPECT_EQ(scripts(), (Scripts{show_rotate_dialog_script(tr("ui.rotate_ui_init_failed")),
                                show_extract_dialog_script(tr("ui.extract_ui_init_failed")),
                                show_settings_dialog_script()}));
}

TEST_F(MenuCommands, RecognitionNeedsADocumentAndIsIgnoredWhileRunning) {
  open(pages(1));
  // While recognition runs, the command is dropped without a word.
  shell_.state.ocr_running->store(true);
  choose("menu.ocr");
  EXPECT_TRUE(scripts().empty());

  shell_.state.ocr_running->store(false);
  // With neither file nor held bytes there is no document, so the command alerts.
  std::filesystem::remove(*doc().path);
  choose("menu.ocr");
  EXPECT_EQ(scripts(), Scripts{alert_script("ui.open_pdf_first")});

  scripts().clear();
  doc().bytes = pages(1);  // held in memory, the file is not needed
  set_language("en");
  choose("menu.ocr");
  // The dialog gets the interface language's code.
  EXPECT_EQ(scripts(), Scripts{show_ocr_dialog_script("en")});
}

TEST_F(MenuCommands, AboutShowsTheVersionAndTheNotices) {
  choose("menu.about");
  const AboutInfo info = about_info();
  EXPECT_EQ(info.version, "0.6.6");
  EXPECT_EQ(scripts(), Scripts{show_about_dialog_script(about_info_json(info),
                                                        tr("ui.about_ui_init_failed"))});
  // The version is the first key of the JSON, followed by a key beginning with "pd".
  EXPECT_EQ(about_info_json(info).dump().substr(0, 22), "{\"version\":\"0.6.6\",\"pd");

  // Sections in their fixed order, each heading on a line of its own.
  const std::string& text = info.pdfium_license;
  // The package heading comes first, then each notice in the listed order.
  ASSERT_TRUE(text.starts_with("=== pdfium-binaries package license ===\n"));
  // `at` moves just past each heading found, so each later search starts after it and the order is
  // enforced.
  std::size_t at = 0;
  for (std::string_view name :
       {"pdfium.txt", "abseil.txt", "agg23.txt", "fast_float.txt", "freetype.txt", "icu.txt",
        "lcms.txt", "libjpeg_turbo.ijg", "libjpeg_turbo.md", "libopenjpeg.txt", "libpng.txt",
        "libtiff.txt", "llvm-libc.txt", "simdutf.txt", "zlib.txt"}) {
    // Each section is separated from the one before it by a blank line.
    const std::size_t found = text.find("\n\n=== " + std::string(name) + " ===\n", at);
    ASSERT_NE(found, std::string::npos) << name;
    at = found + 1;
  }
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST(AboutText, SectionsAreBuiltAsWritten) {
  // The third notice carries a byte that is not valid UTF-8.
  const LicenseNotice notices[] = {
      {"a.txt", "first"}, {"b.txt", "second\n"}, {"c.txt", "bad \xFF byte"}};
  // A newline is added after a body that has none, and "second\n" keeps its own. The invalid byte
  // becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(license_text("package", notices),
            "=== pdfium-binaries package license ===\npackage\n"
            "\n\n=== a.txt ===\nfirst\n"
            "\n\n=== b.txt ===\nsecond\n"
            "\n\n=== c.txt ===\nbad \xEF\xBF\xBD byte\n");
  std::string text = "x\n";
  // An empty body leaves only the heading line.
  append_license_section(text, "empty", "");
  EXPECT_EQ(text, "x\n\n\n=== empty ===\n");
}

TEST_F(MenuCommands, DeletionKeepsAProtectedDocumentProtected) {
  // Three pages, protected with AES-256 using a user password and an owner password.
  const Bytes locked = fixture::encrypt_pdf(pages(3), "pw", "owner", fixture::Encryption::aes256);
  open(locked, "pw");
  shell_.state.current_page->store(2);
  choose("menu.delete_current");
  // After the job the edited document is held in memory rather than read from the file.
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  EXPECT_TRUE(fixture::is_encrypted(*doc().bytes));
  // Two of three pages remain, readable with the same user password, so protection was put back
  // after the edit.
  EXPECT_EQ(testing::page_contents(*doc().bytes, "pw").size(), 2u);
  EXPECT_TRUE(doc().password_required);
  EXPECT_EQ(doc().password, "pw");
  EXPECT_TRUE(doc().unsaved);
  // The title shows the unsaved mark before the name.
  EXPECT_EQ(shell_.window->title, "velnoPDF — (未保存)doc.pdf");
  // Deleting page 2 of 3 keeps page 2 as current, which now shows what was page 3.
  EXPECT_EQ(shell_.state.current_page->load(), 2u);
  EXPECT_EQ(scripts(), Scripts{set_current_page_and_reload_script(2)});

  // The next deletion starts from the held bytes.
  scripts().clear();
  // Deletes page 1 of the two held pages, so the current page moves from 2 to 1.
  choose("menu.delete_before_current");
  EXPECT_EQ(testing::page_contents(*doc().bytes, "pw").size(), 1u);
  EXPECT_EQ(scripts(), Scripts{set_current_page_and_reload_script(1)});
}

TEST_F(MenuCommands, AnOwnerPasswordAloneNeitherStopsInsertionAndDeletionNorIsLost) {
  // It opens without a password, so none is ever cached.
  open(fixture::encrypt_pdf(pages(3), "", "owner", fixture::Encryption::aes256));
  const auto extra = dir_ / "extra.pdf";
  fixture::write_file(extra, pages(1));
  shell_.window->chosen.push_back(extra);
  // Inserting one page after the last gives four, and deleting page 1 leaves three; both reloads
  // show page 1.
  shell_.state.current_page->store(1);
  choose("menu.insert_after_last");
  choose("menu.delete_current");
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  EXPECT_EQ(scripts(), (Scripts{set_current_page_and_reload_script(1), set_current_page_and_reload_script(1)}));
  EXPECT_EQ(testing::page_contents(*doc().bytes).size(), 3u);
  EXPECT_TRUE(fixture::is_encrypted(*doc().bytes));
  // The result opens with no password and with the owner password, so it keeps its owner-only
  // protection.
  EXPECT_TRUE(testing::pdfium_opens(*doc().bytes, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(*doc().bytes, "owner"));
  EXPECT_FALSE(doc().password_required);

  // Save As writes a copy without protection, which is the document from then on.
  const auto target = dir_ / "copy.pdf";
  shell_.window->chosen.push_back(target);
  // Save As writes the held bytes, not the original file.
  choose("menu.save_as");
  const Bytes written = fixture::read_file(target);
  EXPECT_FALSE(fixture::is_encrypted(written));
  EXPECT_EQ(doc().bytes, written);
  EXPECT_EQ(doc().path, target);
}

TEST_F(MenuCommands, FailedDeletionChangesNothing) {
  struct Case {
    const char* what;
    Bytes file;
    std::uint32_t current;
    std::string_view key;
    std::string alert;
  } cases[] = {
      {"one page", pages(1), 1, "menu.delete_current",
       alert_text("1ページしかないため削除できません。")},
      {"after the last", pages(3), 3, "menu.delete_after_current",
       alert_text("表示中のページより後ろが無いため削除できません。")},
  };
  // A fresh shell per case, so no bytes or page from one case carry into the next.
  for (const Case& c : cases) {
    FakeShell shell;
    const auto path = dir_ / "case.pdf";
    fixture::write_file(path, c.file);
    shell.state.document->path = path;
    shell.state.document->name = "case.pdf";
    shell.state.current_page->store(c.current);
    HandlerContext ctx = shell.context();
    handle_menu_event(ctx, std::string(c.key), *shell.state.web_context);
    ASSERT_TRUE(shell.finish_command()) << c.what;
    EXPECT_EQ(shell.view->scripts, Scripts{c.alert}) << c.what;
    // After the refusal nothing is held, nothing is marked unsaved, and the current page is
    // unchanged.
    EXPECT_FALSE(shell.state.document->bytes) << c.what;
    EXPECT_FALSE(shell.state.document->unsaved) << c.what;
    EXPECT_EQ(shell.state.current_page->load(), c.current) << c.what;
  }
}

TEST_F(MenuCommands, OpenAsksBeforeDroppingUnsavedChanges) {
  open(pages(1));
  doc().unsaved = true;
  // Declining the discard question stops the command before any chooser opens.
  shell_.window->answer = false;
  choose("menu.open_file");
  EXPECT_EQ(shell_.window->questions, Scripts{tr("confirm.discard_unsaved")});
  EXPECT_TRUE(shell_.window->choosers.empty());

  shell_.window->answer = true;
  choose("menu.open_file");  // the chooser is cancelled
  ASSERT_EQ(shell_.window->choosers.size(), 1u);
  // The open chooser starts with no folder, even though the document has one.
  EXPECT_EQ(shell_.window->choosers[0], (ChooserRequest{"open", std::nullopt, ""}));
  EXPECT_TRUE(shell_.queued().empty());
  EXPECT_TRUE(scripts().empty());

  const auto other = dir_ / "other.pdf";
  shell_.window->chosen.push_back(other);
  choose("menu.open_file");
  // The page shows the new name as pending and the title changes at once; the open itself is
  // queued as a deferred event.
  EXPECT_EQ(scripts(), Scripts{set_pdf_file_pending_script("other.pdf")});
  EXPECT_EQ(shell_.window->title, "velnoPDF — other.pdf");
  const auto sent = shell_.queued();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<ev::OpenFileDeferred>(sent[0]).path, other);
}

TEST_F(MenuCommands, EachChooserIsTitledForWhatItDoesInTheInterfacesLanguage) {
  open(pages(2));
  const struct {
    const char* language;
    std::vector<std::string> titles;  // open, save as, insert, the export's folder
  } cases[] = {{"ja", {"ファイルを開く", "名前を付けて保存", "ファイルを開く", "フォルダの選択"}},
               {"en", {"Open File", "Save As", "Open File", "Choose a Folder"}}};
  // Each chooser is cancelled, so only titles and kinds are recorded.
  for (const auto& c : cases) {
    set_language(c.language);
    shell_.window->choosers.clear();
    shell_.window->chooser_titles.clear();
    // Each chooser is cancelled.
    for (const char* key : {"menu.open_file", "menu.save_as", "menu.insert_after_last"}) choose(key);
    // The folder chooser is reached through a user event, not a menu key.
    run(ev::ExportImagesPickDir{});
    EXPECT_EQ(shell_.window->chooser_titles, c.titles) << c.language;
    // Four choosers in all, the fourth asking for a folder.
    ASSERT_EQ(shell_.window->choosers.size(), 4u) << c.language;
    EXPECT_EQ(shell_.window->choosers[3].kind, "folder");
  }
}

TEST_F(MenuCommands, SaveWritesOverTheFileAndClearsTheUnsavedMark) {
  const Bytes original = pages(2);
  open(original);
  doc().unsaved = true;
  // With no bytes held, the save writes the file's own contents back and opens no chooser.
  choose("menu.save");
  EXPECT_EQ(fixture::read_file(*doc().path), original);
  EXPECT_FALSE(doc().unsaved);
  EXPECT_EQ(shell_.window->title, "velnoPDF — doc.pdf");
  EXPECT_TRUE(scripts().empty());
  EXPECT_TRUE(shell_.window->choosers.empty());

  // Edited bytes are what is written; a protected document stays as it is held.
  const Bytes edited = fixture::encrypt_pdf(pages(3), "pw", "owner", fixture::Encryption::aes128);
  doc().bytes = edited;
  doc().password_required = true;
  doc().password = "pw";
  doc().unsaved = true;
  choose("menu.save");
  // The held bytes are written as they are, still encrypted, and the document stays protected.
  EXPECT_EQ(fixture::read_file(*doc().path), edited);
  EXPECT_FALSE(doc().unsaved);
  EXPECT_TRUE(doc().password_required);
  EXPECT_EQ(doc().bytes, edited);
}

TEST_F(MenuCommands, FailedSaveShowsWhyAndChangesNothing) {
  // A folder that cannot be written to, also for root: a path below a plain file.
  const auto blocker = dir_ / "plain-file";
  // A plain file used as a folder: writing below it fails whoever runs the test.
  fixture::write_file(blocker, pages(1));
  // A FIFO and a read-only file are refused before anything is written.
  const auto pipe = dir_ / "pipe.pdf";
  // A FIFO at the target path.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const auto kept = dir_ / "kept.pdf";
  fixture::write_file(kept, pages(1));
  // Only the owner may read this file, so it cannot be written.
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
  const struct {
    std::filesystem::path target;
    std::string ja, en;  // the failure shown, in Japanese and in English
  } cases[] = {
      {blocker / "doc.pdf",
       "上書き保存に失敗しました: " + (blocker / "doc.pdf").string() + " を読み取れませんでした（パスの途中にフォルダでないものがあります）。",
       "Failed to overwrite file: " + (blocker / "doc.pdf").string() + " could not be read (a part of the path is not a folder)."},
      {pipe, "上書き保存に失敗しました: " + pipe.string() + ": 通常のファイルではありません",
       "Failed to overwrite file: " + pipe.string() + ": not a regular file"},
      {kept, "上書き保存に失敗しました: " + kept.string() + ": 読み取り専用のファイルです",
       "Failed to overwrite file: " + kept.string() + ": the file is read-only"},
  };
  for (const auto& c : cases) {
    for (const char* language : {"ja", "en"}) {
      // A fresh shell for each target and language, with two pages held and marked unsaved.
      FakeShell shell;
      HandlerContext ctx = shell.context();
      DocumentState& state = *shell.state.document;
      state.bytes = pages(2);
      state.path = c.target;
      state.name = "doc.pdf";
      state.unsaved = true;
      set_language(language);
      handle_menu_event(ctx, "menu.save", *shell.state.web_context);
      ASSERT_TRUE(shell.finish_command());
      // The message names the path and the reason, in the interface language.
      EXPECT_EQ(shell.view->scripts, Scripts{alert_message_script(std::string(language) == "ja" ? c.ja : c.en)});
      EXPECT_TRUE(state.unsaved);
      EXPECT_EQ(state.path, c.target);
      // The title is never set on failure, so it stays empty.
      EXPECT_EQ(shell.window->title, "");
    }
  }
  // The FIFO is still a FIFO and the read-only file still holds its page, so nothing was written
  // to either.
  EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(fixture::read_file(kept), pages(1));
}

TEST_F(MenuCommands, SaveWithoutAFileAsksWhereAndMakesItTheDocument) {
  const Bytes held = pages(2);
  doc().bytes = held;
  doc().unsaved = true;
  choose("menu.save");  // cancelled
  // The save chooser starts in the working directory and proposes "selected.pdf".
  ASSERT_EQ(shell_.window->choosers.size(), 1u);
  EXPECT_EQ(shell_.window->choosers[0].kind, "save");
  EXPECT_EQ(shell_.window->choosers[0].start_folder, std::filesystem::current_path());
  EXPECT_EQ(shell_.window->choosers[0].proposed_name, "selected.pdf");
  EXPECT_TRUE(doc().unsaved);

  const auto target = dir_ / "new name.pdf";
  shell_.window->chosen.push_back(target);
  // Saving to a new path raises the edit count, so answers about the earlier state can be told
  // apart.
  const std::uint64_t edits = doc().edits;
  choose("menu.save");
  EXPECT_EQ(fixture::read_file(target), held);
  EXPECT_EQ(doc().path, target);
  EXPECT_EQ(doc().name, "new name.pdf");
  EXPECT_FALSE(doc().unsaved);
  EXPECT_GT(doc().edits, edits);
  EXPECT_EQ(shell_.window->title, "velnoPDF — new name.pdf");
  // The page reloads the saved document under its new name.
  EXPECT_EQ(scripts(), Scripts{reload_saved_pdf_script("new name.pdf")});

  scripts().clear();
  doc().path.reset();
  // A folder that does not exist makes the save fail with an alert, and the document stays without
  // a path.
  shell_.window->chosen.push_back(dir_ / "missing" / "x.pdf");
  choose("menu.save");
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_TRUE(scripts()[0].starts_with("alert(\"保存に失敗しました: ")) << scripts()[0];
  EXPECT_FALSE(doc().path);
}

TEST_F(MenuCommands, SaveAsOfAProtectedDocumentWritesItUnprotected) {
  const Bytes locked = fixture::encrypt_pdf(pages(2), "pw", "owner", fixture::Encryption::aes256);
  open(locked, "pw");
  // The item is enabled first so the test can check that Save As disables it.
  shell_.menus->enabled[std::string(kSaveEncryptedSameKey)] = true;
  const auto target = dir_ / "copy.pdf";
  shell_.window->chosen.push_back(target);
  choose("menu.save_as");
  ASSERT_EQ(shell_.window->choosers.size(), 1u);
  // The chooser starts in the document's folder and proposes its name.
  EXPECT_EQ(shell_.window->choosers[0], (ChooserRequest{"save", dir_, "doc.pdf"}));

  const Bytes written = fixture::read_file(target);
  EXPECT_FALSE(fixture::is_encrypted(written));
  EXPECT_EQ(testing::page_contents(written).size(), 2u);
  EXPECT_EQ(doc().path, target);
  EXPECT_EQ(doc().name, "copy.pdf");
  EXPECT_EQ(doc().bytes, written);
  EXPECT_FALSE(doc().password_required);
  EXPECT_FALSE(doc().password);
  EXPECT_FALSE(doc().unsaved);
  EXPECT_FALSE(shell_.menus->enabled.at(std::string(kSaveEncryptedSameKey)));
  EXPECT_EQ(shell_.window->title, "velnoPDF — copy.pdf");
  // The page first forgets its cached password, then reloads the new copy.
  EXPECT_EQ(scripts(),
            (Scripts{forget_cached_pdf_password_script(), reload_saved_pdf_script("copy.pdf")}));
  // The protected source file is left as it was.
  EXPECT_EQ(fixture::read_file(dir_ / "doc.pdf"), locked);  // the original file is untouched

  // A plain document keeps what it holds; nothing about passwords is said.
  scripts().clear();
  shell_.window->chosen.push_back(dir_ / "again.pdf");
  choose("menu.save_as");
  EXPECT_EQ(scripts(), Scripts{reload_saved_pdf_script("again.pdf")});
  // An unprotected document is written as held, with no password script.
  EXPECT_EQ(fixture::read_file(dir_ / "again.pdf"), written);
}

// A file whose name is as long as a folder takes (a Japanese title of 82
// characters, 250 bytes) opens, and saves under such names on every path
// that writes one: a save after a rotation, Save As, extraction, merge.
TEST_F(MenuCommands, EveryNameThatOpensSaves) {
  std::string title;
  // 82 three-byte characters give 246 bytes; with ".pdf" the name is 250 bytes long.
  for (int i = 0; i < 82; ++i) title += "資";
  // As long, the last character another.
  const auto named = [&](const std::string& last) {
    // named(last) swaps the title's last character for `last`, so every name used here has the
    // same byte length.
    return dir_ / (title.substr(0, title.size() - last.size()) + last + ".pdf");
  };
  const auto opened = named("資");
  ASSERT_EQ(opened.filename().string().size(), 250u);
  fixture::write_file(opened, pages(2));
  doc().path = opened;
  doc().name = opened.filename().string();

  // Rotates page 1 by 90 degrees; finish_document_job runs the job to its end.
  handle_rotate(ctx_, ev::Rotate{false, 1, 90});
  ASSERT_TRUE(shell_.finish_document_job());
  choose("menu.save");
  // After the save the file holds a page rotated by 90 and one not rotated.
  EXPECT_EQ(testing::page_rotations(fixture::read_file(opened)), (std::vector<int>{90, 0}));
  EXPECT_FALSE(doc().unsaved);

  shell_.window->chosen.push_back(named("一"));
  choose("menu.save_as");
  EXPECT_EQ(fixture::read_file(named("一")), fixture::read_file(opened));
  EXPECT_EQ(doc().path, named("一"));

  shell_.window->chosen.push_back(named("二"));
  // The extraction writes a single unrotated page, the document's second page, to the long name.
  handle_extract(ctx_, ev::Extract{true, 1, 2, 2});
  ASSERT_TRUE(shell_.finish_command());
  EXPECT_EQ(testing::page_rotations(fixture::read_file(named("二"))), std::vector<int>{0});

  const std::vector<MergeJobFile> files = {{"a.pdf", std::make_shared<const Bytes>(pages(2))},
                                           {"b.pdf", std::make_shared<const Bytes>(pages(1))}};
  // The merge body runs directly on this thread with two files holding three pages between them.
  const JobResult merged = merge_job_thread_body(*ctx_.helper_jobs, files, named("三"));
  EXPECT_TRUE(merged.ok) << merged.message;
  EXPECT_EQ(fixture::page_count(fixture::read_file(named("三"))), 3);

  // No step on any of these long names raised an alert.
  for (const std::string& script : scripts()) EXPECT_EQ(script.find("alert"), std::string::npos) << script;
  EXPECT_TRUE(testing::no_temporary_file(dir_));
}

TEST_F(MenuCommands, DefaultViewer) {
  // No document: a file is asked for, shown here, then in the viewer.
  const auto chosen = dir_ / "chosen.pdf";
  // With no document the command first asks for a file.
  shell_.window->chosen.push_back(chosen);
  choose("menu.open_in_acrobat");
  EXPECT_EQ(shell_.toolkit.viewed_files, std::vector<std::filesystem::path>{chosen});
  // Showing the chosen file also queues the second stage of opening it here.
  EXPECT_EQ(shell_.queued().size(), 1u);  // the open's second stage
  EXPECT_EQ(scripts(), Scripts{set_pdf_file_pending_script("chosen.pdf")});

  scripts().clear();
  // A cancelled chooser views nothing and shows nothing.
  choose("menu.open_in_acrobat");  // cancelled
  EXPECT_EQ(shell_.toolkit.viewed_files.size(), 1u);
  EXPECT_TRUE(scripts().empty());

  // The open document is loaded again only when a viewer shows it.
  open(pages(1));
  struct Case {
    std::optional<platform::ViewerLaunchError> error;
    Scripts shown;
  } cases[] = {
      {platform::ViewerLaunchError{true, ""}, {alert_script("msg.acrobat.not_found")}},
      {platform::ViewerLaunchError{false, "no such program"},
       {alert_message_script("PDFビューアーの起動に失敗しました: no such program")}},
      {std::nullopt, {set_pdf_file_pending_script("doc.pdf")}},
  };
  for (const Case& c : cases) {
    scripts().clear();
    shell_.toolkit.viewer_error = c.error;
    choose("menu.open_in_acrobat");
    EXPECT_EQ(scripts(), c.shown);
    // The document is reloaded, and an event queued, only when the viewer started.
    EXPECT_EQ(shell_.queued().size(), c.error ? 0u : 1u);
    // The viewer is asked for the document's file in every case, failures included.
    EXPECT_EQ(shell_.toolkit.viewed_files.back(), dir_ / "doc.pdf");
  }
  // The system's reason is shown in English too.
  set_language("en");
  scripts().clear();
  // The system's reason is shown unchanged after the English prefix.
  shell_.toolkit.viewer_error = platform::ViewerLaunchError{false, "Failed to execute child process (No such file)"};
  choose("menu.open_in_acrobat");
  EXPECT_EQ(scripts(), Scripts{alert_message_script(
                           "Failed to launch the PDF viewer: Failed to execute child process (No such file)")});
}

TEST_F(MenuCommands, DefaultViewerAsksBeforeDroppingEditsOfTheOpenDocument) {
  open(pages(2));
  // Edits held in memory make the command ask before handing the file to a viewer.
  doc().bytes = pages(1);
  doc().unsaved = true;
  shell_.window->answer = false;
  // Declined: nothing is viewed, nothing is queued, and the edits stay held.
  choose("menu.open_in_acrobat");
  EXPECT_EQ(shell_.window->questions, Scripts{tr("confirm.discard_unsaved")});
  EXPECT_TRUE(shell_.toolkit.viewed_files.empty());
  EXPECT_TRUE(shell_.queued().empty());
  EXPECT_TRUE(doc().bytes);

  shell_.window->answer = true;
  // Accepted: the viewer gets the file on disk, and a reload is queued.
  choose("menu.open_in_acrobat");
  EXPECT_EQ(shell_.toolkit.viewed_files, std::vector<std::filesystem::path>{dir_ / "doc.pdf"});
  EXPECT_EQ(shell_.queued().size(), 1u);
}

TEST_F(MenuCommands, AFileThatDidNotOpenIsNoDocument) {
  // Plain text under a .pdf name, which the page cannot open as a PDF.
  const std::string text = "just some text";
  const auto path = dir_ / "notes.pdf";
  fixture::write_file(path, Bytes(text.begin(), text.end()));
  // The write time is kept to prove below that no command wrote to the file.
  const auto written_at = std::filesystem::last_write_time(path);
  run(ev::OpenDroppedFile{path});
  ASSERT_EQ(doc().path, path);
  // The page server found it needs a password (or could not read it at all).
  mark_password_required(doc(), doc().edits);
  // The open's generation, which tells reports about this open from reports about earlier ones.
  const std::uint64_t generation = *shell_.state.open_generation;

  // Commands that need a document, given as menu keys and as direct events.
  const UserEvent commands[] = {
      ev::MenuCommand{"menu.save"},         ev::MenuCommand{"menu.save_as"},
      ev::MenuCommand{"menu.delete_current"}, ev::MenuCommand{"menu.insert_after_last"},
      ev::MenuCommand{"menu.print_bw"},     ev::MenuCommand{"menu.ocr"},
      ev::Rotate{true, 1, 90},              ev::Extract{false, 1, {}, {}},
      ev::SaveEncrypted{false, "pw"},
  };
  // While its open is in progress every command says it is still opening;
  // once the page reported it could not open it, they answer as without a
  // document.
  auto commands_find_no_document = [&](const char* when, std::string_view key) {
    // Each command's first script must be the alert given by `key`.
    for (const UserEvent& command : commands) {
      scripts().clear();
      run(UserEvent(command));
      ASSERT_FALSE(scripts().empty()) << when << ", event " << command.index();
      EXPECT_EQ(scripts().front(), alert_script(key)) << when << ", event " << command.index();
    }
    scripts().clear();
    // A same-password save says nothing in either state, queues nothing and opens no chooser.
    choose("menu.save_encrypted_same");
    EXPECT_TRUE(scripts().empty()) << when;
    EXPECT_TRUE(shell_.queued().empty()) << when;
    EXPECT_TRUE(shell_.window->choosers.empty()) << when;
    // File contents and write time are both unchanged.
    EXPECT_EQ(fixture::read_file(path), Bytes(text.begin(), text.end())) << when;
    EXPECT_EQ(std::filesystem::last_write_time(path), written_at) << when;
  };
  commands_find_no_document("while opening", "ui.document_still_opening");

  // A report about an earlier open changes nothing.
  run(ev::PdfOpenFailed{generation - 1});
  // The stale report leaves the path as it was.
  EXPECT_EQ(doc().path, path);
  EXPECT_TRUE(scripts().empty());

  // A failure reported for the current generation drops the document.
  run(ev::PdfOpenFailed{generation});
  EXPECT_EQ(scripts(), Scripts{no_pdf_file_script()});
  // The title returns to the one shown with no document.
  EXPECT_EQ(shell_.window->title, "velnoPDF v0.6.6");
  EXPECT_FALSE(doc().path);
  EXPECT_FALSE(doc().name);
  EXPECT_FALSE(doc().password_required);
  // The same-password save item is disabled along with the cleared password state.
  EXPECT_FALSE(shell_.menus->enabled.at("menu.save_encrypted_same"));
  commands_find_no_document("after the failure", "ui.open_pdf_first");
}

TEST_F(MenuCommands, APageAnswerMarksOnlyTheDocumentItWasAbout) {
  fixture::write_file(dir_ / "doc.pdf", pages(2));
  // The drop starts an open, so the document is marked as opening.
  run(ev::OpenDroppedFile{dir_ / "doc.pdf"});
  // Late answers about the document before (a protected one) change nothing.
  mark_password_required(doc(), doc().edits - 1);
  // An answer carrying an older edit count changes nothing.
  EXPECT_FALSE(doc().password_required);
  mark_document_read(doc(), doc().edits - 1);
  // The read mark for the older count is ignored as well, so the document is still opening.
  EXPECT_TRUE(doc().opening);
  // A page of it was answered: it was read as a PDF.
  mark_document_read(doc(), doc().edits);
  // Marked with the current count, the document is no longer opening.
  EXPECT_FALSE(doc().opening);
  scripts().clear();
  // An open failure reported after a page was read is ignored.
  run(ev::PdfOpenFailed{*shell_.state.open_generation});
  EXPECT_TRUE(scripts().empty());
  EXPECT_EQ(doc().path, dir_ / "doc.pdf");
  choose("menu.print_color");
  // Print now finds a document and queues its window.
  EXPECT_EQ(shell_.queued().size(), 1u);
}

TEST_F(MenuCommands, InsertionAsksForAFileAndShowsTheSamePage) {
  open(pages(3));
  shell_.state.current_page->store(2);
  choose("menu.insert_before_current");  // cancelled
  ASSERT_EQ(shell_.window->choosers.size(), 1u);
  // The insertion chooser starts in the document's folder, unlike the open chooser.
  EXPECT_EQ(shell_.window->choosers[0], (ChooserRequest{"open", dir_, ""}));
  EXPECT_FALSE(doc().bytes);
  EXPECT_TRUE(scripts().empty());

  const auto extra = dir_ / "extra.pdf";
  // Two blank pages, inserted before page 2 of 3.
  fixture::write_file(extra, fixture::make_blank_pdf(2));
  shell_.window->chosen.push_back(extra);
  const std::uint64_t edits = doc().edits;
  choose("menu.insert_before_current");
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  const auto contents = testing::page_contents(*doc().bytes);
  // Five pages, with the original page 2 now at index 3.
  ASSERT_EQ(contents.size(), 5u);
  EXPECT_NE(contents[3].find("(P2)"), std::string::npos);
  // The current page follows the original page 2 to its new place, 4.
  EXPECT_EQ(shell_.state.current_page->load(), 4u);
  EXPECT_EQ(scripts(), Scripts{set_current_page_and_reload_script(4)});
  EXPECT_TRUE(doc().unsaved);
  EXPECT_GT(doc().edits, edits);

  scripts().clear();
  // A file that does not exist fails the load and leaves the five pages and page 4 as they were.
  shell_.window->chosen.push_back(dir_ / "absent.pdf");
  choose("menu.insert_after_last");
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_TRUE(scripts()[0].starts_with("alert(\"PDFの読み込みに失敗しました: ")) << scripts()[0];
  EXPECT_EQ(testing::page_contents(*doc().bytes).size(), 5u);
  EXPECT_EQ(shell_.state.current_page->load(), 4u);
}

// A copy that needs a deeper stack than the helper's thread has ends the
// helper, not the program: inserting a page whose resources are a chain of
// 200,000 objects fails with the text that names the insertion, the document
// stays as it was, and the next insertion goes through.
TEST_F(MenuCommands, AnInsertionThatEndsTheHelperChangesNothingAndTheNextWorks) {
  // The helpers get a usual-sized stack, so the deep copy below runs out of it.
  shell_.use_helpers_with_a_usual_stack();
  open(pages(2));
  // The page's resources are a chain of 200,000 objects.
  fixture::write_file(dir_ / "chain.pdf", fixture::object_chain_page(200'000));
  shell_.window->chosen.push_back(dir_ / "chain.pdf");
  choose("menu.insert_after_last");
  // The failure is reported as the helper ending during insertion, and the document is unchanged.
  EXPECT_EQ(scripts(), Scripts{alert_text("ファイルの挿入中にヘルパープロセスが異常終了しました。")});
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);

  scripts().clear();
  fixture::write_file(dir_ / "extra.pdf", pages(1));
  shell_.window->chosen.push_back(dir_ / "extra.pdf");
  // The next insertion succeeds and gives three pages.
  choose("menu.insert_after_last");
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  EXPECT_EQ(testing::page_contents(*doc().bytes).size(), 3u);
  EXPECT_TRUE(doc().unsaved);
}

// The document libraries' work happens in the page helper: after an
// insertion into a protected document (its protection taken off and put
// back), a rotation and a Save As without protection, PDFium was never loaded
// into this process (qpdf, which the tests link, is checked on the program's
// own file below).
TEST_F(MenuCommands, DocumentWorkLoadsNoDocumentLibraryHere) {
  // A protected document, so the insertion must take its protection off and put it back.
  open(fixture::encrypt_pdf(pages(2), "pw", "owner", fixture::Encryption::aes256), "pw");
  fixture::write_file(dir_ / "extra.pdf", pages(1));
  shell_.window->chosen.push_back(dir_ / "extra.pdf");
  choose("menu.insert_after_last");
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  handle_rotate(ctx_, ev::Rotate{true, 0, 90});
  ASSERT_TRUE(shell_.finish_document_job());
  shell_.window->chosen.push_back(dir_ / "copy.pdf");
  choose("menu.save_as");
  // The protection is gone after Save As; the last script is shown if it is not.
  ASSERT_FALSE(doc().password_required) << (scripts().empty() ? "" : scripts().back());
  // This process's mappings are read to check that no PDFium library was loaded.
  const Bytes maps = fixture::read_file("/proc/self/maps");
  EXPECT_EQ(std::string(maps.begin(), maps.end()).find("pdfium"), std::string::npos);
  EXPECT_EQ(testing::page_contents(fixture::read_file(dir_ / "copy.pdf")).size(), 3u);
}

// The program's own file imports nothing from qpdf or CUPS and does not need them.
TEST(ProgramFile, LinksNoQpdfOrCups) {
  // The program's path under the build folder; the test is skipped if it was not built.
  const std::string program = VELNO_BINARY_DIR "/velnopdf";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "built without the window";
  // readelf -d lists the libraries the program needs, as NEEDED entries.
  const auto needed = testing::run_tool({"readelf", "-d", program});
  ASSERT_EQ(needed.exit_code, 0) << needed.output;
  EXPECT_NE(needed.output.find("NEEDED"), std::string::npos);
  EXPECT_EQ(needed.output.find("qpdf"), std::string::npos) << needed.output;
  // nm -D --undefined-only lists the symbols the program imports.
  const auto imports = testing::run_tool({"nm", "-D", "--undefined-only", program});
  ASSERT_EQ(imports.exit_code, 0);
  EXPECT_EQ(imports.output.find("QPDF"), std::string::npos);
  // Nor CUPS, which printing loads when it first needs it: loaded with the
  // program, it and its TLS library slowed every start.
  EXPECT_EQ(needed.output.find("libcups"), std::string::npos) << needed.output;
  // The leading space matches only an imported symbol whose name begins with "cups".
  EXPECT_EQ(imports.output.find(" cups"), std::string::npos);
}

// Nor does it carry the page helper's work: PDFium's binding, the helper's
// page job and document operations, qpdf's classes.
TEST(ProgramFile, LinksNoPdfiumBindingNorThePageHelpersWork) {
  const std::string program = VELNO_BINARY_DIR "/velnopdf";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "built without the window";
  // nm -C lists the program's symbols with demangled names.
  const auto symbols = testing::run_tool({"nm", "-C", program});
  ASSERT_EQ(symbols.exit_code, 0) << symbols.output;
  // run_app being found shows the listing has symbols, so the absences checked below mean
  // something.
  EXPECT_NE(symbols.output.find("velno::run_app"), std::string::npos);
  for (const char* name : {"bind_pdfium_library", "load_pdfium_bindings", "PdfiumInstance", "FPDF_", "run_page_job",
                           "run_document_operation", "QPDF"}) {
    EXPECT_EQ(symbols.output.find(name), std::string::npos) << name;
  }
}

TEST_F(MenuCommands, InsertionKeepsAProtectedDocumentProtected) {
  const Bytes locked = fixture::encrypt_pdf(pages(2), "pw", "owner", fixture::Encryption::aes256);
  open(locked, "pw");
  const auto extra = dir_ / "extra.pdf";
  fixture::write_file(extra, pages(1));
  shell_.window->chosen.push_back(extra);
  choose("menu.insert_after_last");
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  // The insertion result is still encrypted and opens with the user password, with three pages.
  EXPECT_TRUE(fixture::is_encrypted(*doc().bytes));
  EXPECT_EQ(testing::page_contents(*doc().bytes, "pw").size(), 3u);
  EXPECT_TRUE(doc().password_required);

  // A later save writes the protected bytes.
  choose("menu.save");
  EXPECT_TRUE(fixture::is_encrypted(fixture::read_file(dir_ / "doc.pdf")));
  // The saved file does not open without a password.
  EXPECT_FALSE(testing::pdfium_opens(fixture::read_file(dir_ / "doc.pdf"), std::nullopt));
}

TEST_F(MenuCommands, InsertionIntoADocumentWithoutPagesChangesNothing) {
  // The document is read by the job, after the file was chosen.
  const Bytes empty = fixture::make_blank_pdf(0);
  open(empty);
  const auto extra = dir_ / "extra.pdf";
  fixture::write_file(extra, pages(1));
  shell_.window->chosen.push_back(extra);
  choose("menu.insert_before_first");
  // The chooser still opened once before the job found that there were no pages.
  EXPECT_EQ(shell_.window->choosers.size(), 1u);
  EXPECT_EQ(scripts(), Scripts{alert_script("ui.pdf_no_pages")});
  // Nothing is held and nothing is marked unsaved.
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);
}

}  // namespace
}  // namespace velno
