// The document-editing handlers against a fake window toolkit, with the
// pinned PDFium and qpdf doing the work.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/current_pdf.hpp"
#include "app/handlers/page_edit_handler.hpp"
#include "app/handlers/password_handler.hpp"
#include "app/i18n.hpp"
#include "app/page_scripts.hpp"
#include "document/pdf_encrypt.hpp"
#include "document_support.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using fixture::Encryption;
using testing::FakeShell;
using testing::page_rotations;
using Bytes = std::vector<std::uint8_t>;

Bytes three_pages() {
  std::vector<fixture::Page> pages(3);
  pages[1].rotate = 90;
  return fixture::make_pdf(pages);
}

std::string alert_text(const std::string& text) {
  return alert_message_script(localize_runtime_message(text));
}

class DocumentEdit : public ::testing::Test {
 protected:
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
    doc.path = path;
    doc.name = "doc.pdf";
    doc.password_required = password.has_value();
    doc.password = std::move(password);
  }
  std::vector<std::string>& scripts() { return shell_.view->scripts; }
  DocumentState& doc() { return *shell_.state.document; }

  FakeShell shell_;
  HandlerContext ctx_ = shell_.context();
  std::filesystem::path dir_;
};

TEST_F(DocumentEdit, TypedPasswordIsCachedAndEchoedUntrimmed) {
  for (const std::string blank : {"", "  ", "\u3000\u3000", "\t\n"}) {
    handle_pdf_password(ctx_, ev::PdfPassword{blank});
  }
  EXPECT_FALSE(doc().password.has_value());
  EXPECT_FALSE(doc().password_required);
  EXPECT_TRUE(scripts().empty());

  // Also for a document that needs none: the flag follows the page's message.
  open(three_pages());
  handle_pdf_password(ctx_, ev::PdfPassword{" pw\u3000"});
  EXPECT_EQ(doc().password, " pw\u3000");
  EXPECT_TRUE(doc().password_required);
  EXPECT_EQ(scripts(), std::vector<std::string>{set_cached_pdf_password_script(" pw\u3000")});
}

TEST_F(DocumentEdit, CurrentDocumentCopy) {
  EXPECT_FALSE(load_current_pdf_bytes(ctx_));
  EXPECT_EQ(scripts(), std::vector<std::string>{alert_script("ui.open_pdf_first")});

  // A path that names a pipe is unreadable at once; nothing waits for a writer.
  scripts().clear();
  const auto fifo = dir_ / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  doc().path = fifo;
  EXPECT_FALSE(load_current_pdf_bytes(ctx_));
  EXPECT_EQ(scripts(), std::vector<std::string>{alert_script("ui.open_pdf_first")});

  scripts().clear();
  const Bytes locked = fixture::encrypt_pdf(three_pages(), "pw", "owner", Encryption::aes256);
  open(locked, "wrong");
  EXPECT_FALSE(load_current_pdf_bytes(ctx_));
  EXPECT_EQ(scripts(), std::vector<std::string>{
                           alert_text("PDFの復号に失敗しました（パスワードが違います）")});

  scripts().clear();
  doc().password = "pw";
  auto plain = load_current_pdf_bytes(ctx_);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(fixture::is_encrypted(plain->bytes));
  EXPECT_EQ(plain->name, "doc.pdf");
  EXPECT_EQ(plain->password, "pw");
  EXPECT_TRUE(plain->password_required);
  // Edited bytes win over the file, and the copy without decryption keeps them as they are.
  doc().bytes = locked;
  auto held = copy_current_pdf(ctx_);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->bytes, locked);
  EXPECT_TRUE(scripts().empty());
}

TEST_F(DocumentEdit, RotationOfTheCurrentPageReloadsTheView) {
  open(three_pages());
  handle_rotate(ctx_, ev::Rotate{false, 0, -90});  // page 0 means page 1
  ASSERT_TRUE(doc().bytes);
  EXPECT_EQ(page_rotations(*doc().bytes), (std::vector<int>{270, 90, 0}));
  EXPECT_TRUE(doc().unsaved);
  EXPECT_EQ(shell_.window->title, "velnoPDF — (未保存)doc.pdf");
  EXPECT_EQ(scripts(), std::vector<std::string>{reload_or_set_pdf_file_script("doc.pdf")});
  // The next rotation starts from the held bytes.
  handle_rotate(ctx_, ev::Rotate{false, 2, 90});
  EXPECT_EQ(page_rotations(*doc().bytes), (std::vector<int>{270, 180, 0}));
}

TEST_F(DocumentEdit, RotationOfEveryPageOfAProtectedDocument) {
  const Bytes locked = fixture::encrypt_pdf(three_pages(), "pw", "owner", Encryption::aes128);
  open(locked, "pw");
  handle_rotate(ctx_, ev::Rotate{true, 1, 180});
  ASSERT_TRUE(doc().bytes) << (scripts().empty() ? "" : scripts()[0]);
  EXPECT_EQ(pdf_has_encryption(*doc().bytes), true);
  EXPECT_EQ(page_rotations(*doc().bytes, "pw"), (std::vector<int>{180, 270, 180}));
  EXPECT_TRUE(testing::pdfium_opens(*doc().bytes, "pw"));
}

TEST_F(DocumentEdit, FailedRotationLeavesTheDocumentAndTakesTheOverlayDown) {
  const Bytes locked = fixture::encrypt_pdf(three_pages(), "pw", "owner", Encryption::aes256);
  const std::string junk = "not a PDF";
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
      {"unreadable page tree",
       Bytes(junk.begin(), junk.end()),
       std::nullopt,
       {true, 1, 90},
       alert_script("ui.page_info_failed")},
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
    EXPECT_EQ(shell.view->scripts, (std::vector<std::string>{c.alert, rotate_failed_script()}))
        << c.what;
    EXPECT_FALSE(shell.state.document->bytes) << c.what;
    EXPECT_FALSE(shell.state.document->unsaved) << c.what;
  }
}

}  // namespace
}  // namespace velno
