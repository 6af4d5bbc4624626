// The recognition handlers against a fake window toolkit, with real jobs on
// the pinned PDFium and Tesseract.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/handlers/ocr_handler.hpp"
#include "app/handlers/page_edit_handler.hpp"
#include "app/page_scripts.hpp"
#include "document/pdf_decrypt.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeShell;

class OcrHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    dir_ = fixture::make_temp_dir("ocr-handler");
  }
  void TearDown() override {
    set_language("ja");
    std::filesystem::remove_all(dir_);
  }

  void open(const Bytes& pdf, std::optional<std::string> password = std::nullopt) {
    const auto path = dir_ / "scan.pdf";
    fixture::write_file(path, pdf);
    doc().path = path;
    doc().name = "scan.pdf";
    doc().password_required = password.has_value();
    doc().password = std::move(password);
  }

  // Hands every queued event of the job to its handler until the job is done.
  void run_job_events() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (UserEvent& event : shell_.queued()) {
        if (auto* progress = std::get_if<ev::OcrProgress>(&event)) {
          handle_ocr_progress(ctx_, *progress);
        } else if (auto* done = std::get_if<ev::OcrDone>(&event)) {
          ++done_events_;
          handle_ocr_done(ctx_, std::move(*done));
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the job did not end";
  }

  DocumentState& doc() { return *shell_.state.document; }
  std::vector<std::string>& scripts() { return shell_.view->scripts; }
  bool running() { return shell_.state.ocr_running->load(); }

  FakeShell shell_;
  HandlerContext ctx_ = shell_.context();
  std::filesystem::path dir_;
  int done_events_ = 0;
};

fixture::Page text_page() { return fixture::Page{612, 792, 0, "BT /F1 14 Tf 72 700 Td (Has text) Tj ET"}; }

TEST_F(OcrHandlers, ScannedDocumentIsReplacedMarkedUnsavedAndReloaded) {
  open(testing::make_scanned_pdf(testing::english_page()));
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  EXPECT_TRUE(running());
  run_job_events();
  EXPECT_FALSE(running());
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           ocr_progress_script(1, 1, 0), ocr_progress_script(2, 1, 0),
                           ocr_progress_script(3, 1, 0), reload_pdf_script(),
                           ocr_done_script(true, tr("ocr.done"), false)}));
  ASSERT_TRUE(doc().bytes);
  EXPECT_NE(testing::page_text(*doc().bytes, 0).find("Invoice"), std::string::npos);
  EXPECT_TRUE(doc().unsaved);
  EXPECT_EQ(shell_.window->title, "velnoPDF — (未保存)scan.pdf");
  EXPECT_EQ(doc().edits, 1u);
}

TEST_F(OcrHandlers, ProtectedDocumentsResultKeepsItsProtection) {
  open(fixture::encrypt_pdf(testing::make_scanned_pdf(testing::english_page()), "pw", "owner",
                            fixture::Encryption::aes256),
       "pw");
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  run_job_events();
  ASSERT_TRUE(doc().bytes) << scripts().back();
  EXPECT_FALSE(testing::pdfium_opens(*doc().bytes, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(*doc().bytes, "owner"));
  auto plain = decrypt_with_password(testing::in_process_pdfium(), *doc().bytes, "pw");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_NE(testing::page_text(*plain, 0).find("Invoice"), std::string::npos);
  EXPECT_TRUE(doc().password_required);
}

TEST_F(OcrHandlers, SecondRequestWhileRunningIsDropped) {
  open(fixture::make_pdf({text_page(), text_page()}));
  handle_ocr_start(ctx_, ev::OcrStart{});
  handle_ocr_start(ctx_, ev::OcrStart{});
  run_job_events();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const UserEvent& event : shell_.queued()) EXPECT_FALSE(std::holds_alternative<ev::OcrDone>(event));
  EXPECT_EQ(done_events_, 1);
  // Every page has text: said so, nothing stored or reloaded, unsaved untouched.
  EXPECT_EQ(scripts(), (std::vector<std::string>{ocr_progress_script(1, 2, 0), ocr_progress_script(2, 2, 1),
                                                 ocr_done_script(true, tr("ocr.all_have_text"), true)}));
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);
  EXPECT_FALSE(running());
}

TEST_F(OcrHandlers, NothingStartsWithoutAReadableDocument) {
  handle_ocr_start(ctx_, ev::OcrStart{});
  EXPECT_EQ(scripts(), (std::vector<std::string>{alert_script("ui.open_pdf_first"), ocr_start_failed_script()}));

  scripts().clear();
  open(fixture::encrypt_pdf(fixture::make_pdf({text_page()}), "pw", "owner", fixture::Encryption::aes128),
       "wrong");
  handle_ocr_start(ctx_, ev::OcrStart{});
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           alert_message_script(
                               localize_runtime_message("PDFの復号に失敗しました（パスワードが違います）")),
                           ocr_start_failed_script()}));
  EXPECT_FALSE(running());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(shell_.queued().empty());
}

TEST_F(OcrHandlers, ResultOfAnEarlierDocumentIsNotStored) {
  open(testing::make_scanned_pdf(testing::english_page()));
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  // The page is turned while recognition runs.
  handle_rotate(ctx_, ev::Rotate{false, 1, 90});
  ASSERT_TRUE(shell_.finish_document_job());
  ASSERT_TRUE(doc().bytes);
  const Bytes rotated = *doc().bytes;
  run_job_events();
  EXPECT_EQ(scripts().back(), ocr_done_script(false, tr("ocr.not_applied"), false));
  EXPECT_EQ(*doc().bytes, rotated);
  EXPECT_FALSE(running());

  // The same for a document opened since; a result for the current one is stored.
  const std::uint64_t edits = doc().edits;
  const std::uint64_t generation = shell_.state.open_generation->load();
  struct Case {
    std::uint64_t generation, edits;
    bool stored;
  };
  for (const Case& c : {Case{generation + 1, edits, false}, Case{generation, edits - 1, false},
                        Case{generation, edits, true}}) {
    doc().unsaved = false;
    scripts().clear();
    handle_ocr_done(ctx_, ev::OcrDone{true, "", Bytes{'n', 'e', 'w'}, c.generation, c.edits});
    if (c.stored) {
      EXPECT_EQ(*doc().bytes, (Bytes{'n', 'e', 'w'}));
      EXPECT_EQ(doc().edits, edits + 1);
      EXPECT_TRUE(doc().unsaved);
      EXPECT_EQ(scripts(), (std::vector<std::string>{reload_pdf_script(),
                                                     ocr_done_script(true, tr("ocr.done"), false)}));
    } else {
      EXPECT_EQ(*doc().bytes, rotated);
      EXPECT_FALSE(doc().unsaved);
      EXPECT_EQ(scripts(), std::vector<std::string>{ocr_done_script(false, tr("ocr.not_applied"), false)});
    }
  }
}

TEST_F(OcrHandlers, FailuresAreShownLocalised) {
  set_language("en");
  struct Case {
    std::string message, shown;
  };
  const std::string unexpected = tr("detail.unknown");
  for (const Case& c : std::vector<Case>{
           {"PDF読み込みに失敗しました: PDFium error 3 (not a PDF or damaged)",
            "Failed to read PDF: The file is not a PDF or is damaged."},
           {"__all_have_text__ and more", unexpected},  // not the marker
           {"OCR認識の完了に失敗しました: x", "Text recognition did not finish: " + unexpected},
           {"3ページ目の取得に失敗しました: page index out of range: 3 of 2",
            "Failed to get page 3: The page does not exist."},
       }) {
    scripts().clear();
    shell_.state.ocr_running->store(true);
    handle_ocr_done(ctx_, ev::OcrDone{false, c.message, std::nullopt, 0, 0});
    EXPECT_EQ(scripts(), std::vector<std::string>{ocr_done_script(false, c.shown, false)});
    EXPECT_FALSE(running());
  }
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);
}

}  // namespace
}  // namespace velno
