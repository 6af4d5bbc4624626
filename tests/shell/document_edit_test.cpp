// The document-editing handlers against a fake window toolkit, with the
// pinned PDFium and qpdf doing the work.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "i18n/wording.hpp"
#include "app/current_pdf.hpp"
#include "app/handlers/page_edit_handler.hpp"
#include "app/handlers/password_handler.hpp"
#include "app/page_scripts.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using fixture::Encryption;
using testing::FakeShell;
using testing::page_rotations;
using Bytes = std::vector<std::uint8_t>;

// Page rotations start as 0, 90, 0, so a change to one page cannot be confused with a change to
// another.
Bytes three_pages() {
  std::vector<fixture::Page> pages(3);
  pages[1].rotate = 90;
  return fixture::make_pdf(pages);
}

// Localises a literal message before wrapping it as an alert, while alert_script takes a message
// key.
std::string alert_text(const std::string& text) {
  return alert_message_script(localize_runtime_message(text));
}

class DocumentEdit : public ::testing::Test {
 protected:
  // Japanese is chosen because the expected alerts below are written as Japanese literals.
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    dir_ = fixture::make_temp_dir("edit");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The shell with `pdf` as the open document, read from a file.
  void open(const Bytes& pdf, std::optional<std::string> password = std::nullopt) {
    const auto path = dir_ / "doc.pdf";
    fixture::write_file(path, pdf);
    DocumentState& doc = *shell_.state.document;
    // Held bytes take precedence over the path elsewhere in these tests, so clearing them makes
    // the document come from the file just written. password_required is set only when a password
    // is given.
    doc.bytes.reset();
    doc.path = path;
    doc.name = "doc.pdf";
    doc.password_required = password.has_value();
    doc.password = std::move(password);
  }
  std::vector<std::string>& scripts() { return shell_.view->scripts; }
  DocumentState& doc() { return *shell_.state.document; }

  FakeShell shell_;
  // This needs shell_ to be built first, which holds because shell_ is declared above ctx_.
  HandlerContext ctx_ = shell_.context();
  std::filesystem::path dir_;
};

TEST_F(DocumentEdit, TypedPasswordIsCachedAndEchoedUntrimmed) {
  // An empty typed password caches nothing, sends no script and leaves the same-password save item
  // off.
  handle_pdf_password(ctx_, ev::PdfPassword{""});
  EXPECT_FALSE(doc().password.has_value());
  EXPECT_FALSE(doc().password_required);
  EXPECT_TRUE(scripts().empty());
  EXPECT_FALSE(shell_.menus->enabled.contains("menu.save_encrypted_same"));

  // Also for a document that needs none: the flag follows the page's message.
  // Blanks alone are a password too. Known, it can be saved with again.
  for (const std::string typed : {" pw\u3000", "   ", "\u3000\t"}) {
    // Each round reopens the document and clears the menu state, so the enable seen must come from
    // this call. Leading, trailing and blank-only text is stored and echoed exactly as typed.
    scripts().clear();
    open(three_pages());
    shell_.menus->enabled.clear();
    handle_pdf_password(ctx_, ev::PdfPassword{typed});
    EXPECT_EQ(doc().password, typed);
    EXPECT_TRUE(doc().password_required);
    EXPECT_EQ(scripts(), std::vector<std::string>{set_cached_pdf_password_script(typed)});
    EXPECT_TRUE(shell_.menus->enabled.at("menu.save_encrypted_same"));
  }
}

TEST_F(DocumentEdit, CurrentDocumentCopy) {
  // With no document, holding fails and only the open-first alert is shown. Every later step must
  // add no scripts at all (checked at the end).
  EXPECT_FALSE(hold_current_document(ctx_));
  EXPECT_EQ(scripts(), std::vector<std::string>{alert_script("ui.open_pdf_first")});

  // A path that names a pipe is unreadable at once; nothing waits for a writer.
  scripts().clear();
  // Holding the FIFO succeeds, but reading it fails at once with the open-first wording.
  const auto fifo = dir_ / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  doc().path = fifo;
  auto unreadable = hold_current_document(ctx_);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(word(read_held_copy(*ctx_.helper_jobs, *unreadable).error()), tr("ui.open_pdf_first"));

  const Bytes locked = fixture::encrypt_pdf(three_pages(), "pw", "owner", Encryption::aes256);
  open(locked, "wrong");
  // A wrong cached password fails when the copy is read, not when the document is held.
  EXPECT_EQ(word(read_held_copy(*ctx_.helper_jobs, *hold_current_document(ctx_)).error()),
            "PDFの復号に失敗しました（パスワードが違います）");

  doc().password = "pw";
  // With the right password, the copy is decrypted and marked protection_removed, and it keeps the
  // name and password.
  auto plain = read_held_copy(*ctx_.helper_jobs, *hold_current_document(ctx_));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(fixture::is_encrypted(plain->bytes));
  EXPECT_TRUE(plain->protection_removed);
  EXPECT_EQ(plain->name, "doc.pdf");
  EXPECT_EQ(plain->password, "pw");
  EXPECT_TRUE(plain->password_required);
  // Edited bytes win over the file, and the document as held keeps them as they are.
  doc().bytes = locked;
  auto held = read_held_document(*hold_current_document(ctx_));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->bytes, locked);
  // A document without protection is its own copy.
  doc().bytes = three_pages();
  auto own = read_held_copy(*ctx_.helper_jobs, *hold_current_document(ctx_));
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(own->bytes, three_pages());
  EXPECT_FALSE(own->protection_removed);
  EXPECT_TRUE(scripts().empty());
}

TEST_F(DocumentEdit, RotationOfTheCurrentPageReloadsTheView) {
  open(three_pages());
  // Page 1 goes from 0 by -90 to 270, giving {270, 90, 0}. The second turn of page 2 by 90 takes
  // it from 90 to 180 and starts from the held bytes, not the file.
  handle_rotate(ctx_, ev::Rotate{false, 0, -90});  // page 0 means page 1
  ASSERT_TRUE(shell_.finish_document_job());
  ASSERT_TRUE(doc().bytes);
  EXPECT_EQ(page_rotations(*doc().bytes), (std::vector<int>{270, 90, 0}));
  EXPECT_TRUE(doc().unsaved);
  EXPECT_EQ(shell_.window->title, "velnoPDF — (未保存)doc.pdf");
  // The busy overlay frames the reload, and the title gains the unsaved marker.
  EXPECT_EQ(scripts(), (std::vector<std::string>{document_busy_script(true), reload_or_set_pdf_file_script("doc.pdf"),
                                                 document_busy_script(false)}));
  // The next rotation starts from the held bytes.
  handle_rotate(ctx_, ev::Rotate{false, 2, 90});
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_EQ(page_rotations(*doc().bytes), (std::vector<int>{270, 180, 0}));
}

TEST_F(DocumentEdit, RotationOfEveryPageOfAProtectedDocument) {
  const Bytes locked = fixture::encrypt_pdf(three_pages(), "pw", "owner", Encryption::aes128);
  open(locked, "pw");
  // Every page turns by 180, so {0, 90, 0} becomes {180, 270, 180}. The result stays encrypted and
  // opens with the same password.
  handle_rotate(ctx_, ev::Rotate{true, 1, 180});
  ASSERT_TRUE(shell_.finish_document_job());
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  EXPECT_TRUE(fixture::is_encrypted(*doc().bytes));
  EXPECT_EQ(page_rotations(*doc().bytes, "pw"), (std::vector<int>{180, 270, 180}));
  EXPECT_TRUE(testing::pdfium_opens(*doc().bytes, "pw"));
}

TEST_F(DocumentEdit, FailedRotationLeavesTheDocumentAndTakesTheOverlayDown) {
  const Bytes locked = fixture::encrypt_pdf(three_pages(), "pw", "owner", Encryption::aes256);
  const std::string junk = "not a PDF";
  // In every case nothing is held and nothing is marked unsaved. The busy-on script appears only
  // when a file exists and a job ran. The overlay is taken down even when no job started.
  struct Case {
    const char* what;
    std::optional<Bytes> file;
    std::optional<std::string> password;
    ev::Rotate event;
    std::string alert;
  } cases[] = {
      {"no document",
       std::nullopt,
       std::nullopt,
       {false, 1, 90},
       alert_script("ui.open_pdf_first")},
      {"page past the end",
       three_pages(),
       std::nullopt,
       {false, 4, 90},
       alert_text("ページ範囲が不正です（1〜3の範囲で指定してください）")},
      // Why there are no pages to turn is told.
      {"unreadable page tree",
       Bytes(junk.begin(), junk.end()),
       std::nullopt,
       {true, 1, 90},
       alert_text("PDFの解析に失敗しました: ファイルが壊れているか、PDFとして読み取れません。")},
      // The wrong password is named, not the page count it prevented.
      {"every page, wrong password",
       locked,
       "nope",
       {true, 1, 90},
       alert_text("PDFの復号に失敗しました（パスワードが違います）")},
      {"protected, never asked for a password",
       locked,
       std::nullopt,
       {true, 1, 90},
       alert_text("パスワード付きPDFです。先にパスワードを入力してください。")},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    if (c.file) {
      const auto path = dir_ / "case.pdf";
      fixture::write_file(path, *c.file);
      shell.state.document->path = path;
      shell.state.document->password = c.password;
      shell.state.document->password_required = c.password.has_value();
    }
    HandlerContext ctx = shell.context();
    handle_rotate(ctx, c.event);
    // A job is finished only if the handler started one. The no-document case is refused before
    // any job.
    if (shell.state.document_job_running) {
      ASSERT_TRUE(shell.finish_document_job()) << c.what;
    }
    std::vector<std::string> shown{c.alert, document_busy_script(false)};
    if (c.file) shown.insert(shown.begin(), document_busy_script(true));  // the job ran
    EXPECT_EQ(shell.view->scripts, shown)
        << c.what;
    EXPECT_FALSE(shell.state.document->bytes) << c.what;
    EXPECT_FALSE(shell.state.document->unsaved) << c.what;
  }
}

// Each page draws "PAGE-n", so a written file can be checked by its content.
Bytes six_marked_pages() {
  std::vector<fixture::Page> pages;
  for (int p = 1; p <= 6; ++p)
    pages.push_back({612, 792, 0, "BT /F1 12 Tf 72 700 Td (PAGE-" + std::to_string(p) + ") Tj ET"});
  return fixture::make_pdf(pages);
}

// The pages a written file holds, by their marker text.
std::vector<int> marked_pages_in(const Bytes& pdf) {
  std::vector<int> found;
  // Pages are read until page_content throws out_of_range. A page without a marker counts as 0.
  // For content "PAGE-12) Tj", stoi reads 12 after the five marker characters.
  for (std::size_t i = 0;; ++i) {
    std::string content;
    try {
      content = fixture::page_content(pdf, i);
    } catch (const std::out_of_range&) {
      break;
    }
    const auto at = content.find("PAGE-");
    found.push_back(at == std::string::npos ? 0 : std::stoi(content.substr(at + 5)));
  }
  return found;
}

TEST_F(DocumentEdit, ExtractionWritesTheChosenPagesWhereTheUserSaid) {
  open(six_marked_pages());
  const auto target = dir_ / "out.pdf";
  // Event fields go in the order range flag, current page, from, to. {true,1,5,2} is swapped to
  // 2–5. A missing "from" gives page 1 even when the current page is 3, and a "from" of 0 becomes
  // 1. Without the range flag, only the current page is taken, raised to at least 1, and from/to
  // are ignored.
  struct Case {
    ev::Extract event;
    std::string proposed;
    std::vector<int> pages;
  } cases[] = {
      {{true, 1, 5, 2}, "抽出_doc_p2-5.pdf", {2, 3, 4, 5}},  // a reversed range
      {{true, 1, 4, std::nullopt}, "抽出_doc_p4.pdf", {4}},
      {{true, 3, std::nullopt, std::nullopt}, "抽出_doc_p1.pdf", {1}},
      {{true, 1, 0, 2}, "抽出_doc_p1-2.pdf", {1, 2}},  // 0 counts as 1
      {{false, 0, 5, 6}, "抽出_doc_p1.pdf", {1}},      // the current page, at least 1
      {{false, 6, std::nullopt, std::nullopt}, "抽出_doc_p6.pdf", {6}},
  };
  for (const Case& c : cases) {
    shell_.window->choosers.clear();
    shell_.window->chosen.push_back(target);
    handle_extract(ctx_, c.event);
    ASSERT_TRUE(shell_.finish_command());
    ASSERT_EQ(shell_.window->choosers.size(), 1u);
    // Each extraction opens exactly one save dialog, starting in the document's folder. The
    // proposed name carries the stem "doc" and the page range.
    EXPECT_EQ(shell_.window->choosers[0], (testing::ChooserRequest{"save", dir_, c.proposed}));
    EXPECT_EQ(marked_pages_in(fixture::read_file(target)), c.pages) << c.proposed;
  }
  // The open document is not touched, and success says nothing.
  EXPECT_TRUE(scripts().empty());
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);
}

TEST_F(DocumentEdit, ExtractionThatCannotBeDoneWritesNothing) {
  open(six_marked_pages());
  const auto target = dir_ / "out.pdf";
  // Cancelled: no message, no file.
  handle_extract(ctx_, ev::Extract{false, 2, std::nullopt, std::nullopt});
  EXPECT_TRUE(scripts().empty());
  EXPECT_FALSE(std::filesystem::exists(target));
  // Past the end: the range text, after the dialog, and the old file stays.
  fixture::write_file(target, {'o', 'l', 'd'});
  shell_.window->chosen.push_back(target);
  // Page 9 lies past the 6 pages. The job finds this after the dialog, and the file that was
  // already there keeps its content.
  handle_extract(ctx_, ev::Extract{true, 1, 3, 9});
  ASSERT_TRUE(shell_.finish_command());
  EXPECT_EQ(scripts(), std::vector<std::string>{
                           alert_text("ページ範囲が不正です（1〜6の範囲で指定してください）")});
  EXPECT_EQ(fixture::read_file(target), (Bytes{'o', 'l', 'd'}));
  // Once the page server has read the page count, before the dialog; an
  // edit since leaves the check to the extraction again.
  scripts().clear();
  // Setting page_count_edits equal to edits marks the count as current. Out-of-range requests are
  // then refused before any dialog or job, including {1,7,2}, which swaps to 2–7.
  doc().page_count = 6;
  doc().page_count_edits = doc().edits;
  shell_.window->choosers.clear();
  for (const ev::Extract& past_the_end : {ev::Extract{true, 1, 30, 50}, ev::Extract{true, 1, 7, 2}}) {
    handle_extract(ctx_, past_the_end);
    EXPECT_FALSE(shell_.state.document_job_running);
  }
  EXPECT_TRUE(shell_.window->choosers.empty());
  EXPECT_EQ(scripts(), std::vector<std::string>(
                           2, alert_text("ページ範囲が不正です（1〜6の範囲で指定してください）")));
  scripts().clear();
  // One more edit makes the recorded count stale, so the dialog opens again and the job itself
  // rejects page 9.
  ++doc().edits;
  shell_.window->chosen.push_back(target);
  handle_extract(ctx_, ev::Extract{true, 1, 3, 9});
  ASSERT_TRUE(shell_.finish_command());
  EXPECT_EQ(shell_.window->choosers.size(), 1u);
  EXPECT_EQ(scripts(), std::vector<std::string>{
                           alert_text("ページ範囲が不正です（1〜6の範囲で指定してください）")});
  // A folder that does not exist.
  scripts().clear();
  // A target inside a folder that does not exist fails with the save alert, and the folder is not
  // created.
  shell_.window->chosen.push_back(dir_ / "missing" / "out.pdf");
  handle_extract(ctx_, ev::Extract{false, 1, std::nullopt, std::nullopt});
  ASSERT_TRUE(shell_.finish_command());
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_TRUE(scripts()[0].starts_with("alert(\"保存に失敗しました: ")) << scripts()[0];
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(DocumentEdit, ExtractionFromAProtectedDocumentIsUnprotected) {
  // With the cached password, and without one for a document protected by an
  // owner password alone, which opens without asking.
  for (const auto& [locked, password] :
       {std::pair{fixture::encrypt_pdf(six_marked_pages(), "pw", "owner", Encryption::aes128),
                  std::optional<std::string>("pw")},
        std::pair{fixture::encrypt_pdf(six_marked_pages(), "", "owner", Encryption::aes256),
                  std::optional<std::string>()}}) {
    // The second document has an empty user password, so it opens without one. Either way the
    // written pages 2–3 must come out unencrypted.
    open(locked, password);
    const auto target = dir_ / "out.pdf";
    shell_.window->chosen.push_back(target);
    handle_extract(ctx_, ev::Extract{true, 1, 2, 3});
    ASSERT_TRUE(shell_.finish_command());
    // gtest streams the message only when the check fails, so scripts()[0] is read only when
    // scripts() is not empty.
    EXPECT_TRUE(scripts().empty()) << scripts()[0];
    const Bytes written = fixture::read_file(target);
    EXPECT_FALSE(fixture::is_encrypted(written));
    EXPECT_EQ(marked_pages_in(written), (std::vector<int>{2, 3}));
  }
  // A wrong cached password is found by the job, after the dialog; the file chosen is left alone.
  open(fixture::encrypt_pdf(six_marked_pages(), "pw", "owner", Encryption::aes128), "wrong");
  shell_.window->chosen.push_back(dir_ / "wrong.pdf");
  handle_extract(ctx_, ev::Extract{true, 1, 2, 3});
  ASSERT_TRUE(shell_.finish_command());
  EXPECT_EQ(scripts(), std::vector<std::string>{
                           alert_text("PDFの復号に失敗しました（パスワードが違います）")});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "wrong.pdf"));
}

TEST(SaveDialogs, StartFolder) {
  const auto cwd = std::filesystem::current_path();
  // The start folder is the parent of the path. A bare name gives the current directory, a
  // relative subpath resolves against it, and no path gives the current directory.
  EXPECT_EQ(save_start_folder(std::filesystem::path("/docs/a.pdf")),
            std::filesystem::path("/docs"));
  EXPECT_EQ(save_start_folder(std::filesystem::path("a.pdf")), cwd);
  EXPECT_EQ(save_start_folder(std::filesystem::path("sub/a.pdf")), cwd / "sub");
  EXPECT_EQ(save_start_folder(std::nullopt), cwd);
}

TEST_F(DocumentEdit, PasswordSaveToANewFileMakesItTheDocument) {
  open(three_pages());
  doc().unsaved = true;
  const auto target = dir_ / "new.pdf";
  shell_.window->chosen.push_back(target);
  // The leading space belongs to the password, so " pw" opens the result and "pw" does not. The
  // new file becomes the document: its bytes are held, edits reaches 1, path and name move to it,
  // the unsaved flag and title marker clear, and the page reloads with the password.
  handle_save_encrypted(ctx_, ev::SaveEncrypted{false, " pw"});
  ASSERT_TRUE(shell_.finish_document_job());
  ASSERT_EQ(shell_.window->choosers,
            (std::vector<testing::ChooserRequest>{{"save", dir_, "doc.pdf"}}));
  const Bytes written = fixture::read_file(target);
  EXPECT_TRUE(testing::pdfium_opens(written, " pw"));
  EXPECT_FALSE(testing::pdfium_opens(written, "pw"));
  EXPECT_EQ(doc().bytes, written);
  EXPECT_EQ(doc().edits, 1u);
  EXPECT_EQ(doc().path, target);
  EXPECT_EQ(doc().name, "new.pdf");
  EXPECT_EQ(doc().password, " pw");
  EXPECT_TRUE(doc().password_required);
  EXPECT_FALSE(doc().unsaved);
  EXPECT_TRUE(shell_.menus->enabled["menu.save_encrypted_same"]);
  EXPECT_EQ(shell_.window->title, "velnoPDF — new.pdf");
  EXPECT_EQ(scripts(), (std::vector<std::string>{document_busy_script(true),
                                                 reload_saved_pdf_with_password_script("new.pdf", " pw"),
                                                 document_busy_script(false)}));
}

TEST_F(DocumentEdit, PasswordSaveOverTheSameFileKeepsItsProtectionAndIsASave) {
  const Bytes locked = fixture::encrypt_pdf(three_pages(), "old", "owner", Encryption::rc4_128);
  open(locked, "old");
  doc().unsaved = true;
  shell_.window->title = "velnoPDF — (未保存)doc.pdf";
  // The typed password must open the document.
  handle_save_encrypted(ctx_, ev::SaveEncrypted{true, "nope"});
  ASSERT_TRUE(shell_.finish_document_job());
  ASSERT_EQ(scripts().size(), 3u);
  EXPECT_TRUE(scripts()[1].starts_with("alert(\"PDFの復号に失敗しました: ")) << scripts()[1];
  EXPECT_EQ(fixture::read_file(*doc().path), locked);
  EXPECT_TRUE(doc().unsaved);

  scripts().clear();
  // The correct password saves over the same path without a dialog. The owner password still opens
  // the result, so the old protection is kept. Only the cached password is sent to the page.
  handle_save_encrypted(ctx_, ev::SaveEncrypted{true, "old"});
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_TRUE(shell_.window->choosers.empty());
  const Bytes written = fixture::read_file(*doc().path);
  // The same protection: its owner password still opens it.
  EXPECT_TRUE(testing::pdfium_opens(written, "old"));
  EXPECT_TRUE(testing::pdfium_opens(written, "owner"));
  EXPECT_FALSE(testing::pdfium_opens(written, std::nullopt));
  EXPECT_EQ(doc().bytes, written);
  EXPECT_FALSE(doc().unsaved);
  EXPECT_EQ(shell_.window->title, "velnoPDF — doc.pdf");
  EXPECT_EQ(scripts(), (std::vector<std::string>{document_busy_script(true), set_cached_pdf_password_script("old"),
                                                 document_busy_script(false)}));
  EXPECT_TRUE(shell_.menus->enabled["menu.save_encrypted_same"]);

  // A document protected by an owner password alone, with that password.
  const Bytes owner_only = fixture::encrypt_pdf(three_pages(), "", "owner", Encryption::aes256);
  open(owner_only);
  // With the owner password, the result stays encrypted and still opens with no password at all.
  handle_save_encrypted(ctx_, ev::SaveEncrypted{true, "owner"});
  ASSERT_TRUE(shell_.finish_document_job());
  const Bytes resaved = fixture::read_file(*doc().path);
  EXPECT_TRUE(fixture::is_encrypted(resaved));
  EXPECT_TRUE(testing::pdfium_opens(resaved, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(resaved, "owner"));
}

TEST_F(DocumentEdit, PasswordSaveRefusals) {
  const Bytes owner_only = fixture::encrypt_pdf(three_pages(), "", "owner", Encryption::aes128);
  const std::string needs_current =
      alert_text("暗号化PDFを保存するには現在のパスワードが必要です。");
  // With keep_path false, the file's bytes are moved into memory and the path is dropped, so "same
  // file" has nothing to write over. Only the owner-only case reaches the dialog, and its job then
  // refuses. No case creates the target, changes the original file or enables the same-password
  // item.
  struct Case {
    const char* what;
    std::optional<Bytes> file;
    bool password_required;
    std::optional<std::string> cached;
    bool keep_path;
    ev::SaveEncrypted event;
    std::string alert;
    std::size_t choosers;
  } cases[] = {
      {"no document",
       std::nullopt,
       false,
       std::nullopt,
       true,
       {false, "x"},
       alert_script("ui.open_pdf_first"),
       0},
      {"protected, nothing cached",
       three_pages(),
       true,
       std::nullopt,
       true,
       {false, "x"},
       alert_script("ui.need_password_for_encrypted_save"),
       0},
      {"protected, empty cached",
       three_pages(),
       true,
       "",
       true,
       {false, "x"},
       alert_script("ui.need_password_for_encrypted_save"),
       0},
      {"same file, none held",
       three_pages(),
       false,
       std::nullopt,
       false,
       {true, "x"},
       alert_script("ui.need_original_path_for_same_password"),
       0},
      {"owner password only, new file",
       owner_only,
       false,
       std::nullopt,
       true,
       {false, "x"},
       needs_current,
       1},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    const auto path = dir_ / "case.pdf";
    if (c.file) {
      fixture::write_file(path, *c.file);
      shell.state.document->path = path;
      if (!c.keep_path) {
        shell.state.document->bytes = *c.file;
        shell.state.document->path.reset();
      }
      shell.state.document->password_required = c.password_required;
      shell.state.document->password = c.cached;
    }
    shell.window->chosen.push_back(dir_ / "target.pdf");
    HandlerContext ctx = shell.context();
    handle_save_encrypted(ctx, c.event);
    std::vector<std::string> shown{c.alert};
    // A running job means the refusal came from the document's protection after the dialog, so the
    // busy scripts frame the alert.
    if (shell.state.document_job_running) {  // refused by the protection itself
      ASSERT_TRUE(shell.finish_document_job()) << c.what;
      shown = {document_busy_script(true), c.alert, document_busy_script(false)};
    }
    EXPECT_EQ(shell.view->scripts, shown) << c.what;
    EXPECT_EQ(shell.window->choosers.size(), c.choosers) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "target.pdf")) << c.what;
    if (c.file && c.keep_path) {
      EXPECT_EQ(fixture::read_file(path), *c.file) << c.what;
    }
    EXPECT_FALSE(shell.menus->enabled["menu.save_encrypted_same"]) << c.what;
  }
  // Cancelling the dialog does nothing at all.
  open(three_pages());
  // Cancelling the dialog sends no script and does not mark a password as required.
  handle_save_encrypted(ctx_, ev::SaveEncrypted{false, "x"});
  EXPECT_TRUE(scripts().empty());
  EXPECT_FALSE(doc().password_required);
}

}  // namespace
}  // namespace velno
