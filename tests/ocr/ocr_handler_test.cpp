// The recognition handlers against a fake window toolkit, with real jobs on
// the pinned PDFium and Tesseract.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/event_loop.hpp"
#include "app/handlers/ocr_handler.hpp"
#include "app/handlers/page_edit_handler.hpp"
#include "app/page_scripts.hpp"
#include "document_requests/document_operations.hpp"
#include "document_support.hpp"
#include "engine/pdfium_error.hpp"
#include "i18n/i18n.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeShell;

// Each test gets the pinned PDFium, Japanese wording, a fresh folder and a FakeShell. ctx_ is
// declared after shell_, so it is taken from a shell that is already built.
class OcrHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    dir_ = fixture::make_temp_dir("ocr-handler");
  }
  void TearDown() override {
    // Puts the language back to "ja", since some tests switch it to "en".
    set_language("ja");
    std::filesystem::remove_all(dir_);
  }

  // Writes the bytes to scan.pdf and points the document state at them as if the file had been
  // opened. A given password marks the document as needing one and is the password the job will
  // use.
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
    // A 60 s limit, so a job that never ends fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      // Progress events are handed on. The first OcrDone is counted and handled, and that ends the
      // wait. Events of other kinds are not handled here.
      for (UserEvent& event : shell_.queued()) {
        if (auto* progress = std::get_if<ev::OcrProgress>(&event)) {
          handle_ocr_progress(ctx_, *progress);
        } else if (auto* done = std::get_if<ev::OcrDone>(&event)) {
          ++done_events_;
          handle_ocr_done(ctx_, std::move(*done));
          return;
        }
      }
      // Waits 20 ms between looks at the queue.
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

// A page that already has text, so recognition has nothing to add to it.
fixture::Page text_page() { return fixture::Page{612, 792, 0, "BT /F1 14 Tf 72 700 Td (Has text) Tj ET"}; }

TEST_F(OcrHandlers, ScannedDocumentIsReplacedMarkedUnsavedAndReloaded) {
  open(testing::make_scanned_pdf(testing::english_page()));
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  // The running flag is already set when the start call returns, before any event is handled.
  EXPECT_TRUE(running());
  run_job_events();
  EXPECT_FALSE(running());
  // Three progress scripts, then the viewer reload, then the success note, in that order.
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           ocr_progress_script(1, 1, 0), ocr_progress_script(2, 1, 0),
                           ocr_progress_script(3, 1, 0), reload_pdf_script(),
                           ocr_done_script(true, tr("ocr.done"), false)}));
  ASSERT_TRUE(doc().bytes);
  EXPECT_NE(testing::page_text(*doc().bytes, 0).find("Invoice"), std::string::npos);
  EXPECT_TRUE(doc().unsaved);
  // The title gains the unsaved mark in front of the name, and the recognition counts as one edit.
  EXPECT_EQ(shell_.window->title, "velnoPDF — (未保存)scan.pdf");
  EXPECT_EQ(doc().edits, 1u);
}

TEST_F(OcrHandlers, ProtectedDocumentsResultKeepsItsProtection) {
  // AES-256 with user password "pw" and owner password "owner". The document is opened with "pw".
  open(fixture::encrypt_pdf(testing::make_scanned_pdf(testing::english_page()), "pw", "owner",
                            fixture::Encryption::aes256),
       "pw");
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  run_job_events();
  ASSERT_TRUE(doc().bytes) << scripts().back();
  // The stored result does not open without a password but opens with the owner password. Taking
  // the protection off with "pw" shows the recognised text.
  EXPECT_FALSE(testing::pdfium_opens(*doc().bytes, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(*doc().bytes, "owner"));
  auto plain = copy_without_protection(testing::in_process_pdfium(), *doc().bytes, "pw");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_NE(testing::page_text(plain->bytes, 0).find("Invoice"), std::string::npos);
  EXPECT_TRUE(doc().password_required);
}

TEST_F(OcrHandlers, SecondRequestWhileRunningIsDropped) {
  open(fixture::make_pdf({text_page(), text_page()}));
  handle_ocr_start(ctx_, ev::OcrStart{});
  // A second start right after the first. Only one OcrDone may ever come, and the 300 ms wait
  // after the first gives a late second one time to show in the queue.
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
  // With no document open: an alert to open a PDF first, then the start-failed script, and no job.
  EXPECT_EQ(scripts(), (std::vector<std::string>{alert_script("ui.open_pdf_first"), ocr_start_failed_script()}));

  // A password that does not open it: the job, which takes the protection
  // off in a page helper, ends at once with the reason, and nothing changes.
  scripts().clear();
  // Encrypted with "pw" but opened with "wrong".
  open(fixture::encrypt_pdf(fixture::make_pdf({text_page()}), "pw", "owner", fixture::Encryption::aes128),
       "wrong");
  handle_ocr_start(ctx_, ev::OcrStart{});
  run_job_events();
  EXPECT_EQ(scripts(), (std::vector<std::string>{ocr_done_script(
                           false, localize_runtime_message("PDFの復号に失敗しました（パスワードが違います）"), false)}));
  EXPECT_FALSE(running());
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);
}

TEST_F(OcrHandlers, EditsWaitForRecognitionAndSavesLeaveItsResultFitting) {
  open(testing::make_scanned_pdf(testing::english_page()));
  // Keeps the scanned bytes to compare the Save As copy against later.
  const Bytes scanned = fixture::read_file(*doc().path);
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  ASSERT_TRUE(running());
  // Edits and new protections are refused in words while it runs; the page's
  // rotation overlay goes.
  scripts().clear();
  fixture::write_file(dir_ / "extra.pdf", fixture::make_pdf({text_page()}));
  shell_.window->chosen = {dir_ / "extra.pdf", dir_ / "locked.pdf"};
  // Five edits while recognition runs. The insert and the two encrypted saves could ask for files
  // from `chosen`, but none may be asked for.
  const UserEvent edits[] = {ev::Rotate{false, 1, 90}, ev::MenuCommand{"menu.insert_after_last"},
                             ev::MenuCommand{"menu.delete_current"}, ev::SaveEncrypted{false, "pw"},
                             ev::SaveEncrypted{true, "pw"}};
  for (const UserEvent& edit : edits) handle_user_event(shell_.state, UserEvent(edit));
  const std::string refused = alert_script("ui.recognition_running");
  // Six scripts for five edits. The rotation's refusal is followed by document_busy_script(false),
  // which takes its overlay away, and each other edit gives only the alert.
  EXPECT_EQ(scripts(), (std::vector<std::string>{refused, document_busy_script(false), refused, refused,
                                                 refused, refused}));
  EXPECT_FALSE(shell_.state.document_job_running);
  EXPECT_TRUE(shell_.window->choosers.empty());

  // A Save As is a save: written meanwhile, it leaves the result fitting.
  scripts().clear();
  shell_.window->chosen = {dir_ / "copy.pdf"};
  // Save As is allowed during recognition. finish_command completes it, and the document's path
  // moves to copy.pdf.
  handle_user_event(shell_.state, ev::MenuCommand{"menu.save_as"});
  ASSERT_TRUE(shell_.finish_command());
  EXPECT_EQ(doc().path, dir_ / "copy.pdf");
  run_job_events();
  ASSERT_TRUE(doc().bytes);
  EXPECT_NE(testing::page_text(*doc().bytes, 0).find("Invoice"), std::string::npos);
  EXPECT_EQ(scripts().back(), ocr_done_script(true, tr("ocr.done"), false));
  EXPECT_TRUE(doc().unsaved);
  // The copy holds the scan as it was before recognition. The result is still applied after it,
  // and the document is unsaved again.
  EXPECT_EQ(fixture::read_file(dir_ / "copy.pdf"), scanned);
  EXPECT_FALSE(running());
}

TEST_F(OcrHandlers, AResultThatComesWhileADocumentJobRunsWaitsForIt) {
  open(testing::make_scanned_pdf(testing::english_page()));
  // Recognition has ended; its result comes while a Save still writes.
  const std::uint64_t generation = shell_.state.open_generation->load();
  shell_.state.ocr_running->store(true);
  std::function<void()> body;
  // job_threads keeps the save's body instead of running it, so the document job stays running
  // until the test runs it below.
  shell_.state.job_threads = [&](std::function<void()> b) { body = std::move(b); };
  handle_user_event(shell_.state, ev::MenuCommand{"menu.save"});
  ASSERT_TRUE(shell_.state.document_job_running);
  // A result that arrives while the save runs is not stored yet, and recognition still counts as
  // running.
  handle_ocr_done(ctx_, ev::OcrDone{true, {}, Bytes{'n', 'e', 'w'}, generation, doc().content, doc().protection});
  EXPECT_FALSE(doc().bytes);
  EXPECT_TRUE(running());
  // A new recognition may not start meanwhile, nor an edit.
  handle_ocr_start(ctx_, ev::OcrStart{});
  EXPECT_TRUE(shell_.state.ocr_done_waiting);
  // Runs the kept body on a thread as a job thread would, then finish_document_job completes it.
  std::thread job(body);
  job.join();
  ASSERT_TRUE(shell_.finish_document_job());
  // Handled after the job's end, as its own event: the save did not make it stale.
  std::vector<UserEvent> after = shell_.queued();
  ASSERT_EQ(after.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<ev::OcrDone>(after[0]));
  handle_user_event(shell_.state, std::move(after[0]));
  EXPECT_EQ(doc().bytes, (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(scripts().back(), ocr_done_script(true, tr("ocr.done"), false));
  EXPECT_FALSE(running());
}

TEST_F(OcrHandlers, AResultFitsOnlyTheDocumentItWasComputedFrom) {
  // Each change made meanwhile, and whether the result is stored.
  const Bytes pdf = fixture::make_pdf({text_page()});
  // The OcrDone carries the generation, content and protection counts taken before the change. A
  // change to any of these makes it stale, while a save, which changes only edits, does not.
  struct Case {
    const char* what;
    std::function<void(DocumentState&, std::atomic<std::uint64_t>&)> meanwhile;
    bool stored;
  } cases[] = {
      {"nothing", [](DocumentState&, std::atomic<std::uint64_t>&) {}, true},
      {"a save", [](DocumentState& d, std::atomic<std::uint64_t>&) { ++d.edits; }, true},
      {"another file opened", [](DocumentState&, std::atomic<std::uint64_t>& g) { ++g; }, false},
      {"its pages edited", [](DocumentState& d, std::atomic<std::uint64_t>&) { ++d.content; }, false},
      {"a new password",
       [](DocumentState& d, std::atomic<std::uint64_t>&) {
         ++d.protection;
         d.password_required = true;
       },
       false},
  };
  for (const Case& c : cases) {
    // A fresh shell for each case, so no state carries over between cases.
    FakeShell shell;
    HandlerContext ctx = shell.context();
    DocumentState& d = *shell.state.document;
    d.path = dir_ / "doc.pdf";
    d.name = "doc.pdf";
    const ev::OcrDone done{true, {}, Bytes{'n', 'e', 'w'}, shell.state.open_generation->load(), d.content,
                           d.protection};
    c.meanwhile(d, *shell.state.open_generation);
    // Marked running, so the checks below can see handle_ocr_done clear the flag in both outcomes.
    shell.state.ocr_running->store(true);
    handle_ocr_done(ctx, done);
    EXPECT_EQ(d.bytes.has_value(), c.stored) << c.what;
    EXPECT_EQ(d.unsaved, c.stored) << c.what;
    // A stored result marks the document unsaved and reports success. A stale one changes nothing
    // and is reported as not applied.
    EXPECT_EQ(shell.view->scripts.back(), c.stored ? ocr_done_script(true, tr("ocr.done"), false)
                                                   : ocr_done_script(false, tr("ocr.not_applied"), false))
        << c.what;
    EXPECT_FALSE(shell.state.ocr_running->load()) << c.what;
  }
}

TEST_F(OcrHandlers, AResultAfterASaveAsWithoutTheProtectionLosesItToo) {
  // A protected scan is recognised; meanwhile Save As writes the document
  // unprotected, which it is from then on: the result is stored unprotected.
  const Bytes scan = testing::make_scanned_pdf(testing::english_page());
  open(fixture::encrypt_pdf(scan, "pw", "owner", fixture::Encryption::aes256), "pw");
  handle_ocr_start(ctx_, ev::OcrStart{false, false, false, "en"});
  shell_.window->chosen = {dir_ / "plain.pdf"};
  handle_user_event(shell_.state, ev::MenuCommand{"menu.save_as"});
  ASSERT_TRUE(shell_.finish_command());
  // Save As to plain.pdf writes the document without encryption, and the document no longer needs
  // a password.
  ASSERT_FALSE(doc().password_required);
  EXPECT_FALSE(fixture::is_encrypted(fixture::read_file(dir_ / "plain.pdf")));
  run_job_events();
  // The protection comes off in a document job of its own.
  ASSERT_TRUE(shell_.state.document_job_running);
  EXPECT_TRUE(running());
  ASSERT_TRUE(shell_.finish_document_job());
  ASSERT_TRUE(doc().bytes);
  EXPECT_FALSE(fixture::is_encrypted(*doc().bytes));
  EXPECT_NE(testing::page_text(*doc().bytes, 0).find("Invoice"), std::string::npos);
  // Reloaded and told, then the job's overlay goes.
  ASSERT_GE(scripts().size(), 3u);
  // The last three scripts in order: reload, success note, then the busy overlay removed.
  EXPECT_EQ(std::vector<std::string>(scripts().end() - 3, scripts().end()),
            (std::vector<std::string>{reload_pdf_script(), ocr_done_script(true, tr("ocr.done"), false),
                                      document_busy_script(false)}));
  EXPECT_TRUE(doc().unsaved);
  EXPECT_FALSE(running());
}

TEST_F(OcrHandlers, RecognitionStartsFromNoDocumentAJobIsStillChanging) {
  open(fixture::make_pdf({text_page()}));
  std::function<void()> body;
  // Keeps the rotation's job body unrun, so a document job is still changing the document when
  // recognition is asked for.
  shell_.state.job_threads = [&](std::function<void()> b) { body = std::move(b); };
  handle_user_event(shell_.state, ev::Rotate{false, 1, 90});
  ASSERT_TRUE(shell_.state.document_job_running);
  scripts().clear();
  handle_ocr_start(ctx_, ev::OcrStart{});
  // Refused with the busy alert and the start-failed script, and the running flag is never set.
  EXPECT_EQ(scripts(), (std::vector<std::string>{alert_script("ui.document_busy_try_again"),
                                                 ocr_start_failed_script()}));
  EXPECT_FALSE(running());
  // The kept job is run and finished, so the test ends with no job pending.
  std::thread job(body);
  job.join();
  ASSERT_TRUE(shell_.finish_document_job());
}

TEST_F(OcrHandlers, FailuresAreShownLocalised) {
  // English, so the shown texts below are in English.
  set_language("en");
  struct Case {
    Message message;
    std::string shown;
  };
  const std::string unexpected = tr("detail.unknown");
  // Each failure message with the text it must show: a PDFium read error, a bare unexpected
  // message, an unexpected message nested inside the finish-failed sentence, and a page index
  // error. Each shows as its own done script.
  for (const Case& c : std::vector<Case>{
           {Message("rt.pdf_read_failed_detail_alt").with_message("detail", PdfiumError::from_last_error(3).reason()),
            "Failed to read PDF: The file is not a PDF or is damaged."},
           {Message::unexpected("all have text, and more"), unexpected},  // not the marker
           {Message("rt.ocr_finish_failed_detail").with_message("detail", Message::unexpected("x")),
            "Text recognition did not finish: " + unexpected},
           {Message("rt.page_get_failed_page")
                .with_number("page", 3)
                .with_message("detail", PdfiumError::page_index("3 of 2").reason()),
            "Failed to get page 3: The page does not exist."},
       }) {
    scripts().clear();
    shell_.state.ocr_running->store(true);
    // A failed result stores nothing and leaves unsaved alone, whatever its generation and counts.
    handle_ocr_done(ctx_, ev::OcrDone{false, c.message, std::nullopt, 0, 0, 0});
    EXPECT_EQ(scripts(), std::vector<std::string>{ocr_done_script(false, c.shown, false)});
    EXPECT_FALSE(running());
  }
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(doc().unsaved);
}

}  // namespace
}  // namespace velno
