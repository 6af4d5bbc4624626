// The export requests against a fake window toolkit, with the export job
// running on its own thread with the pinned PDFium.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "app/event_loop.hpp"
#include "app/handlers/export_handler.hpp"
#include "app/handlers/print_window_handler.hpp"
#include "app/page_scripts.hpp"
#include "app/program_end.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;
using testing::FakeShell;
using testing::FakeWindow;

// Fixture that drives the export handlers against a fake shell and lets the test, not a loop, read
// the export job's events. Each test starts in Japanese with an empty temporary folder of its own.
class ExportRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    // The folder made here is the base of every export request and is removed in TearDown, so each
    // test's page files start from nothing.
    dir_ = fixture::make_temp_dir("export-requests");
    // The job's events are read from a queue of the test's own (no loop wakes for it).
    shell_.state.proxies = {jobs_->proxy(), jobs_->proxy(), jobs_->proxy()};
    // The context is built only after the shell's proxies point at jobs_, so it is made from the
    // shell as it stands after that change; it lives in an optional so it can be built here rather
    // than when the fixture is constructed.
    context_.emplace(shell_.context());
  }
  void TearDown() override {
    // Japanese is set back so that a test that switched to English does not pass its language on
    // to the next test.
    set_language("ja");
    fs::remove_all(dir_);
  }

  // Builds an export of pages 1 up to `to` (3 unless given) at 72 dpi into dir_/folder. A test
  // that needs another dpi changes the returned request, as the huge-page test does.
  ev::ExportImages request(const std::string& folder, std::uint32_t to = 3) {
    ExportImagesRequest r;
    r.to = to;
    r.dpi = 72;
    r.base_dir = dir_;
    r.folder_name = folder;
    return ev::ExportImages{r};
  }
  // The bytes become the document held in memory, which the export reads; bytes that are not a PDF
  // make the job's read fail.
  void hold(std::vector<std::uint8_t> pdf) { shell_.state.document->bytes = std::move(pdf); }

  // Hands the job's events to their handlers until its done event.
  void finish_job() {
    // A 30-second limit, so that a job that never sends its done event fails the test instead of
    // hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      // Drains everything queued before sleeping again. Progress events go to their handler, the
      // done event is handled and ends the wait, and any other event is dropped.
      while (auto event = jobs_->pop()) {
        if (auto* progress = std::get_if<ev::ExportImagesProgress>(&*event)) {
          handle_export_images_progress(ctx(), *progress);
        } else if (auto* done = std::get_if<ev::ExportImagesDone>(&*event)) {
          handle_export_images_done(ctx(), std::move(*done));
          return;
        }
      }
      // While the queue is empty the job is polled every 5 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // FAIL records the failure and returns from this helper only, so the test's own checks still
    // run after it.
    FAIL() << "no done event";
  }

  std::vector<std::string>& scripts() { return shell_.view->scripts; }
  FakeWindow& window() { return *shell_.window; }

  FakeShell shell_;
  // Made with no wake function, so a job pushing to it wakes no loop; only finish_job reads it.
  std::shared_ptr<EventQueue> jobs_ = EventQueue::create({});
  std::optional<HandlerContext> context_;
  HandlerContext& ctx() { return *context_; }
  fs::path dir_;
};

// The chooser opens on the folder the dialog shows, when there is one.
TEST_F(ExportRequests, PickingTheFolder) {
  // One answer per chooser call, in order: the first call gets a folder, and the next two are
  // cancelled.
  window().chosen = {fs::path("/home/user/画像"), std::nullopt, std::nullopt};
  handle_export_images_pick_dir(ctx(), std::nullopt);
  handle_export_images_pick_dir(ctx(), dir_);
  // A start folder that does not exist is not passed on: the chooser opens with no folder, as for
  // nullopt.
  handle_export_images_pick_dir(ctx(), dir_ / "gone");
  EXPECT_EQ(window().choosers, (std::vector<testing::ChooserRequest>{
                                   {"folder", std::nullopt, ""}, {"folder", dir_, ""}, {"folder", std::nullopt, ""}}));
  EXPECT_EQ(scripts(),
            (std::vector<std::string>{set_export_images_base_dir_script("/home/user/画像"),
                                      set_export_images_base_dir_script(std::nullopt),
                                      set_export_images_base_dir_script(std::nullopt)}));
  // A cancelled pick reaches the page as JavaScript null, not as an empty string.
  EXPECT_NE(scripts()[1].find("velnoSetExportImagesBaseDir(null)"), std::string::npos);
}

TEST_F(ExportRequests, AnExportRunsWithTheWindowDisabledAndReportsEachPage) {
  hold(fixture::make_blank_pdf(2));
  handle_export_images(ctx(), request("pages"));
  // The flag is already set when handle_export_images returns, before any of the job's events are
  // handled.
  EXPECT_TRUE(ctx().export_running->load());
  EXPECT_EQ(window().enabled_changes, std::vector<bool>{false});
  // Progress reaches the page as 1 of 2 and 2 of 2, then the done message, and the window is
  // enabled only once the done event is handled.
  finish_job();
  EXPECT_FALSE(ctx().export_running->load());
  EXPECT_EQ(window().enabled_changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(scripts(), (std::vector<std::string>{
                           export_images_progress_script(1, 2), export_images_progress_script(2, 2),
                           export_images_done_script(true, "画像を保存しました。")}));
  // Page files are numbered from 1 and padded to four digits, so the second page of two is
  // page_0002.png.
  EXPECT_TRUE(fs::exists(dir_ / "pages" / "page_0002.png"));
}

TEST_F(ExportRequests, ASecondRequestWhileOneRunsIsDropped) {
  hold(fixture::make_blank_pdf(1));
  handle_export_images(ctx(), request("first"));
  handle_export_images(ctx(), request("second"));
  // Only one disable: the second request changed nothing on the window and started no job.
  EXPECT_EQ(window().enabled_changes, std::vector<bool>{false});
  finish_job();
  EXPECT_EQ(scripts().back(), export_images_done_script(true, "画像を保存しました。"));
  EXPECT_FALSE(fs::exists(dir_ / "second"));
  // Waits 50 ms so that a second job, had one started, would have had time to post its own result.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(jobs_->pop().has_value()) << "one job, one result";
}

TEST_F(ExportRequests, WithoutADocumentTheWindowIsEnabledAgainAtOnce) {
  set_language("en");
  handle_export_images(ctx(), request("none"));
  // With no document the handler answers at once: no job starts, the flag stays clear, and the
  // window is disabled and enabled again within the same call.
  EXPECT_FALSE(ctx().export_running->load());
  EXPECT_EQ(window().enabled_changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(scripts(),
            std::vector<std::string>{export_images_done_script(false, "Please open a PDF first")});

  // A file that is gone is no document either.
  shell_.state.document->path = dir_ / "gone.pdf";
  // A path with no held bytes and no file behind it counts as no document, and no export folder is
  // made.
  handle_export_images(ctx(), request("none"));
  EXPECT_EQ(scripts().back(), export_images_done_script(false, "Please open a PDF first"));
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

TEST_F(ExportRequests, TheJobsMessageIsShownInTheInterfaceLanguage) {
  hold(fixture::make_blank_pdf(1));
  // A folder of the requested name that already exists makes the job refuse the name; the third
  // argument of the done script reopens the dialog.
  fs::create_directory(dir_ / "taken");
  handle_export_images(ctx(), request("taken"));
  finish_job();
  // A refused folder name gives the page its dialog back, for another name.
  EXPECT_EQ(
      scripts().back(),
      export_images_done_script(false, "同名のフォルダが既に存在します。別名を指定してください。", true));

  set_language("en");
  // These ten bytes are no PDF, so the job's read fails with the damaged-file message, now in
  // English.
  hold({'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  handle_export_images(ctx(), request("broken"));
  finish_job();
  EXPECT_NE(scripts().back().find("\"message\":\"Failed to read PDF: The file is not a PDF or is damaged.\""),
            std::string::npos)
      << scripts().back();
  EXPECT_NE(scripts().back().find("\"ok\":false"), std::string::npos) << scripts().back();
  // A read failure is not a refused name, so the page is not told to ask for another folder name.
  EXPECT_EQ(scripts().back().find("folderNameRefused"), std::string::npos) << scripts().back();
  // A colon is refused as a folder-name character, and that refusal too gives the dialog back.
  handle_export_images(ctx(), request("a:b"));
  finish_job();
  EXPECT_EQ(scripts().back(),
            export_images_done_script(false, "The folder name contains characters that cannot be used.", true));

  hold(fixture::make_blank_pdf(1));
  handle_export_images(ctx(), request("fine"));
  finish_job();
  EXPECT_EQ(scripts().back(), export_images_done_script(true, "Images saved."));
}

TEST_F(ExportRequests, APageTooLargeForMemoryEndsTheJobAndNotTheProgram) {
  // One page of 200000 by 200000 units; at 600 dpi its bitmap cannot be allocated.
  hold(fixture::make_pdf({{200000, 200000, 0, ""}}));
  ev::ExportImages huge = request("huge", 1);
  huge.request.dpi = 600;
  handle_export_images(ctx(), huge);
  finish_job();
  EXPECT_NE(scripts().back().find("レンダリングに失敗しました: メモリーが足りません。"),
            std::string::npos)
      << scripts().back();
  // After the failed render the window is enabled again and the running flag is cleared, as after
  // a success.
  EXPECT_EQ(window().enabled_changes, (std::vector<bool>{false, true}));
  EXPECT_FALSE(ctx().export_running->load());
}

TEST_F(ExportRequests, AProtectedDocumentIsExportedWithThePasswordItWasOpenedWith) {
  hold(fixture::encrypt_pdf(fixture::make_blank_pdf(2), "pw", "owner", fixture::Encryption::aes256));
  // The password cached from the open is the one the job opens the encrypted bytes with.
  shell_.state.document->password = "pw";
  shell_.state.document->password_required = true;
  handle_export_images(ctx(), request("locked"));
  finish_job();
  EXPECT_EQ(scripts().back(), export_images_done_script(true, "画像を保存しました。"));
  EXPECT_TRUE(fs::exists(dir_ / "locked" / "page_0002.png"));
}

TEST_F(ExportRequests, AJobThatStopsAfterSomePagesSaysHowManyItWrote) {
  // Three pages with only the middle one huge, so page 1 is written before rendering page 2 fails.
  std::vector<fixture::Page> pages(3);
  pages[1].width = pages[1].height = 200000;  // far beyond any memory at 72 dpi
  hold(fixture::make_pdf(pages));
  // For each language the message is checked at its start and at its end, the end giving one page
  // already written.
  for (const auto& [language, start, end] :
       {std::tuple{"ja", "\"message\":\"レンダリングに失敗しました: メモリーが足りません。", "（書き出し済みのページ: 1）\""},
        std::tuple{"en", "\"message\":\"Rendering failed: There is not enough memory.", " (pages already written: 1)\""}}) {
    set_language(language);
    // A folder of its own per language, since a second export into an existing folder would be
    // refused.
    handle_export_images(ctx(), request(std::string("stopped-") + language));
    finish_job();
    EXPECT_NE(scripts().back().find(start), std::string::npos) << scripts().back();
    EXPECT_NE(scripts().back().find(end), std::string::npos) << scripts().back();
    EXPECT_TRUE(fs::exists(dir_ / (std::string("stopped-") + language) / "page_0001.png"));
  }
}

TEST_F(ExportRequests, ThePrintWindowKeepsTheMainWindowDisabled) {
  hold(fixture::make_blank_pdf(1));
  // An open print window keeps the main window disabled, so the export's end must not enable it.
  shell_.state.print_window = std::make_unique<FakeWindow>();
  handle_export_images(ctx(), request("printing"));
  finish_job();
  EXPECT_FALSE(window().enabled);
  // No enabling at all, not even a change that a later disable undoes.
  EXPECT_EQ(std::count(window().enabled_changes.begin(), window().enabled_changes.end(), true), 0);
  EXPECT_FALSE(ctx().export_running->load());
  // Closed while an export runs, the print window leaves the main window disabled until its end.
  handle_export_images(ctx(), request("printing-closed"));
  // close_print_window is handed a copy of the fixture's context.
  HandlerContext context = ctx();
  close_print_window(context);
  EXPECT_FALSE(window().enabled);
  // The main window is enabled only by the export's done event, after the print window has closed.
  finish_job();
  EXPECT_TRUE(window().enabled);
}

TEST_F(ExportRequests, ClosingTheMainWindowDuringAnExportWaitsForItsFiles) {
  // The export's thread held back until the main window was asked to close.
  std::function<void()> body;
  // Thread starts are replaced by capturing the job's body, so the close request below arrives
  // while the export has written nothing.
  shell_.state.job_threads = [&](std::function<void()> b) { body = std::move(b); };
  hold(fixture::make_blank_pdf(3));
  handle_export_images(ctx(), request("pages"));
  ASSERT_TRUE(body);
  handle_window_event(shell_.state, window(), platform::window_event::CloseRequested{});
  // Nothing unsaved: no question; the window says it finishes, and stays disabled.
  EXPECT_TRUE(window().questions.empty());
  // No quit code yet: the program does not end while the export is still to write its files.
  ASSERT_FALSE(shell_.toolkit.quit_code);
  EXPECT_EQ(scripts().back(), show_finishing_script(tr("ui.finishing_before_close")));

  // Run as the program runs it: the thread lets go of the job with its body.
  std::thread(std::move(body)).join();
  // The done event of the now-finished job is handled; the window stays disabled since the program
  // is closing.
  finish_job();
  EXPECT_FALSE(window().enabled);
  // The end of the last writing job ends the program, whose end finds every page written.
  ASSERT_TRUE(shell_.run_until_quit());
  EXPECT_EQ(shell_.toolkit.quit_code, 0);
  // Waits on the writing jobs as the program does after its loop, with nullptr as the second
  // argument, before the files are checked.
  end_after_loop(*shell_.state.writing_jobs, nullptr);
  for (const char* page : {"page_0001.png", "page_0002.png", "page_0003.png"}) {
    EXPECT_TRUE(fs::exists(dir_ / "pages" / page)) << page;
  }
  // The finished export leaves no temporary file behind in the folder.
  EXPECT_TRUE(testing::no_temporary_file(dir_));
}

}  // namespace
}  // namespace velno
