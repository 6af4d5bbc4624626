// Document jobs against a fake window toolkit: the work runs on a thread of
// its own while the loop keeps handling events, one job at a time, and an
// outcome that no longer fits the open document is dropped; the program's end
// waits for a job still writing a file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/event_loop.hpp"
#include "app/page_scripts.hpp"
#include "app/program_end.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::FakeShell;
using testing::HeldThreads;
using testing::no_temporary_file;
using Bytes = std::vector<std::uint8_t>;
using Scripts = std::vector<std::string>;
namespace we = platform::window_event;

class DocumentJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    dir_ = fixture::make_temp_dir("document-jobs");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);  // a close saves the placement here
    const auto path = dir_ / "doc.pdf";
    fixture::write_file(path, fixture::make_pdf(std::vector<fixture::Page>(3)));
    shell_.state.document->path = path;
    shell_.state.document->name = "doc.pdf";
  }
  void TearDown() override {
    // A job still held back runs to its end before the texts and the
    // process go away under it.
    threads_.release();
    if (shell_.state.document_job_running) {
      EXPECT_TRUE(shell_.finish_document_job());
    }
    std::filesystem::remove_all(dir_);
  }
  void hold_job_threads() { shell_.state.job_threads = threads_.starter(); }
  // Save As to `copy` chosen, its job held back.
  void start_held_save_as(const std::filesystem::path& copy) {
    hold_job_threads();
    shell_.window->chosen = {copy};
    handle(ev::MenuCommand{"menu.save_as"});
    ASSERT_EQ(threads_.started(), 1);
  }
  void handle(UserEvent event) { handle_user_event(shell_.state, std::move(event)); }
  Scripts& scripts() { return shell_.view->scripts; }
  DocumentState& doc() { return *shell_.state.document; }

  FakeShell shell_;
  HeldThreads threads_;
  std::filesystem::path dir_;
};

TEST_F(DocumentJobs, TheLoopAnswersWhileARotationRuns) {
  hold_job_threads();
  doc().unsaved = true;
  handle(ev::Rotate{true, 1, 90});
  ASSERT_EQ(threads_.started(), 1);
  EXPECT_TRUE(shell_.state.document_job_running);

  // Meanwhile a page change is handled at once, a second rotation is
  // refused in words, and closing the window asks the discard question.
  shell_.queue->proxy().send(ev::PageChanged{3});
  auto moved = shell_.queue->pop();
  ASSERT_TRUE(moved);
  handle(std::move(*moved));
  EXPECT_EQ(shell_.state.current_page->load(), 3u);
  handle(ev::Rotate{false, 1, 90});
  EXPECT_EQ(threads_.started(), 1);
  shell_.window->answer = false;
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_EQ(shell_.window->questions, Scripts{tr("confirm.close_unsaved")});
  EXPECT_FALSE(shell_.toolkit.quit_code);
  EXPECT_FALSE(doc().bytes);
  const Scripts refused{document_busy_script(true), alert_script("ui.document_busy_try_again")};
  EXPECT_EQ(scripts(), refused);

  threads_.release();
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_FALSE(shell_.state.document_job_running);
  ASSERT_TRUE(doc().bytes);
  EXPECT_EQ(testing::page_rotations(*doc().bytes), (std::vector<int>{90, 90, 90}));
  Scripts finished = refused;
  finished.push_back(reload_or_set_pdf_file_script("doc.pdf"));
  finished.push_back(document_busy_script(false));
  EXPECT_EQ(scripts(), finished);
  EXPECT_EQ(doc().edits, 1u);
}

TEST_F(DocumentJobs, EveryDocumentCommandIsRefusedWhileOneRuns) {
  hold_job_threads();
  handle(ev::Rotate{false, 1, 90});
  ASSERT_EQ(threads_.started(), 1);
  const std::vector<UserEvent> commands = {
      ev::MenuCommand{"menu.save"},        ev::MenuCommand{"menu.save_as"},
      ev::MenuCommand{"menu.delete_current"}, ev::MenuCommand{"menu.insert_after_last"},
      ev::Extract{false, 1, std::nullopt, std::nullopt}, ev::SaveEncrypted{false, "pw"},
      ev::SaveEncrypted{true, "pw"},       ev::Rotate{true, 1, 90},
  };
  shell_.window->chosen.assign(8, dir_ / "other.pdf");
  // Nothing asked, nothing started; each refusal says why, in the interface's
  // language (the menu bar is not under the page's busy overlay).
  const std::pair<const char*, const char*> said[] = {
      {"ja", "文書の変更または保存の処理中です。終わってからもう一度お試しください。"},
      {"en", "The document is still being changed or saved. Try again when that has finished."}};
  for (const auto& [language, words] : said) {
    set_language(language);
    scripts().clear();
    for (const UserEvent& command : commands) handle(command);
    EXPECT_EQ(scripts(), Scripts(commands.size(), "alert(\"" + std::string(words) + "\");")) << language;
  }
  EXPECT_EQ(threads_.started(), 1);
  EXPECT_TRUE(shell_.window->choosers.empty());

  threads_.release();
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_EQ(testing::page_rotations(*doc().bytes), (std::vector<int>{90, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.pdf"));
}

TEST_F(DocumentJobs, ASaveForAnOlderDocumentWritesButMarksNothing) {
  // The file is written as asked; the document opened since keeps its state.
  hold_job_threads();
  const Bytes held = fixture::make_pdf(std::vector<fixture::Page>(2));
  doc().bytes = held;
  doc().unsaved = true;
  shell_.window->title = "velnoPDF — (未保存)doc.pdf";
  handle(ev::MenuCommand{"menu.save"});
  shell_.state.open_generation->fetch_add(1);
  threads_.release();
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_EQ(fixture::read_file(*doc().path), held);
  EXPECT_TRUE(doc().unsaved);
  EXPECT_EQ(shell_.window->title, "velnoPDF — (未保存)doc.pdf");
}

TEST_F(DocumentJobs, AnOutcomeForAnOlderDocumentIsToldOrDropped) {
  struct Case {
    const char* what;
    std::function<void(EventLoopState&)> meanwhile;
    Scripts told;  // between the overlay's start and its end
  } cases[] = {
      // Opened after the question that counted the rotation as unsaved work.
      {"another file opened", [](EventLoopState& s) { s.open_generation->fetch_add(1); }, {}},
      {"another change stored", [](EventLoopState& s) { ++s.document->edits; },
       {alert_script("job.stale.rotate")}},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    HeldThreads threads;
    shell.state.job_threads = threads.starter();
    shell.state.document->path = doc().path;
    handle_user_event(shell.state, ev::Rotate{false, 1, 90});
    c.meanwhile(shell.state);
    threads.release();
    ASSERT_TRUE(shell.finish_document_job()) << c.what;
    EXPECT_FALSE(shell.state.document->bytes) << c.what;
    EXPECT_FALSE(shell.state.document->unsaved) << c.what;
    Scripts expected{document_busy_script(true)};
    expected.insert(expected.end(), c.told.begin(), c.told.end());
    expected.push_back(document_busy_script(false));
    EXPECT_EQ(shell.view->scripts, expected) << c.what;
    EXPECT_FALSE(shell.state.document_job_running) << c.what;
  }
}

TEST_F(DocumentJobs, AStaleOutcomeIsToldInTheWordsOfItsJob) {
  // Each job, its document changed while it ran: a success says what became
  // of it; the failure of a stale job says why it failed, as any failure does.
  fixture::write_file(dir_ / "extra.pdf", fixture::make_pdf(std::vector<fixture::Page>(1)));
  struct Case {
    const char* what;
    UserEvent command;
    std::vector<std::optional<std::filesystem::path>> chosen;
    std::string told;
  } cases[] = {
      {"rotation", ev::Rotate{false, 1, 90}, {}, "job.stale.rotate"},
      {"insertion", ev::MenuCommand{"menu.insert_after_last"}, {dir_ / "extra.pdf"}, "job.stale.insert"},
      {"deletion", ev::MenuCommand{"menu.delete_current"}, {}, "job.stale.delete"},
      {"save", ev::MenuCommand{"menu.save"}, {}, "job.stale.save"},
      {"save as", ev::MenuCommand{"menu.save_as"}, {dir_ / "copy.pdf"}, "job.stale.save_as"},
      {"new password", ev::SaveEncrypted{false, "pw"}, {dir_ / "locked.pdf"}, "job.stale.password_save"},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    HeldThreads threads;
    shell.state.job_threads = threads.starter();
    shell.state.document->path = doc().path;
    shell.state.document->name = "doc.pdf";
    shell.window->chosen.assign(c.chosen.begin(), c.chosen.end());
    handle_user_event(shell.state, UserEvent(c.command));
    ASSERT_TRUE(shell.state.document_job_running) << c.what;
    ++shell.state.document->edits;
    threads.release();
    ASSERT_TRUE(shell.finish_document_job()) << c.what;
    EXPECT_EQ(shell.view->scripts, (Scripts{document_busy_script(true), alert_script(c.told),
                                            document_busy_script(false)}))
        << c.what;
    // Nothing of the outcome reached the document: the password save's
    // protection, the Save As's new place.
    EXPECT_FALSE(shell.state.document->bytes) << c.what;
    EXPECT_FALSE(shell.state.document->password_required) << c.what;
    EXPECT_EQ(shell.state.document->path, doc().path) << c.what;
  }
  // A failed job whose document changed says why it failed, and only that.
  FakeShell shell;
  HeldThreads threads;
  shell.state.job_threads = threads.starter();
  shell.state.document->path = doc().path;
  handle_user_event(shell.state, ev::Rotate{false, 9, 90});  // a page the document does not have
  ++shell.state.document->edits;
  threads.release();
  ASSERT_TRUE(shell.finish_document_job());
  ASSERT_EQ(shell.view->scripts.size(), 3u);
  EXPECT_NE(shell.view->scripts[1], alert_script("job.stale.rotate"));
  EXPECT_TRUE(shell.view->scripts[1].starts_with("alert(")) << shell.view->scripts[1];
}

// No file of the user's is left half written, nor a temporary file beside it.
TEST_F(DocumentJobs, ClosingWaitsForAJobStillWritingItsFileAndSaysSo) {
  // Save As chosen, then the window closed before the job ran: the window
  // shows that it finishes the file, and the program ends once it is written.
  const auto copy = dir_ / "copy.pdf";
  ASSERT_NO_FATAL_FAILURE(start_held_save_as(copy));
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_TRUE(shell_.window->questions.empty());  // a save is no unsaved change
  EXPECT_FALSE(shell_.toolkit.quit_code);
  EXPECT_TRUE(shell_.state.closing);
  EXPECT_FALSE(shell_.window->enabled);
  EXPECT_EQ(scripts().back(), show_finishing_script(tr("ui.finishing_before_close")));
  // Asked again meanwhile, it goes on waiting, asking nothing.
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_TRUE(shell_.window->questions.empty());
  EXPECT_FALSE(shell_.toolkit.quit_code);

  threads_.release();
  // The job's end, then the word that no writing job is left, which ends the program.
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_FALSE(shell_.toolkit.quit_code);
  ASSERT_TRUE(shell_.run_until_quit());
  EXPECT_EQ(shell_.toolkit.quit_code, 0);
  end_after_loop(*shell_.state.writing_jobs, nullptr);
  EXPECT_EQ(fixture::read_file(copy), fixture::read_file(*doc().path));
  EXPECT_TRUE(no_temporary_file(dir_));
}

TEST_F(DocumentJobs, TheProgramsEndWaitsForAJobStillWritingItsFile) {
  // The loop ended while the copy was still to be written: the end waits for
  // it before the helpers are stopped and the process exits.
  const auto copy = dir_ / "copy.pdf";
  ASSERT_NO_FATAL_FAILURE(start_held_save_as(copy));
  EXPECT_EQ(shell_.state.writing_jobs->count(), 1u);
  bool helpers_stopped_after_the_write = false;
  threads_.release();
  end_after_loop(*shell_.state.writing_jobs, [&] {
    helpers_stopped_after_the_write = std::filesystem::exists(copy) && no_temporary_file(dir_);
  });
  EXPECT_TRUE(helpers_stopped_after_the_write);
  EXPECT_EQ(fixture::read_file(copy), fixture::read_file(*doc().path));
  EXPECT_TRUE(no_temporary_file(dir_));
}

TEST_F(DocumentJobs, ARunningEditCountsAsUnsavedAtTheClose) {
  // Nothing saved is pending, but a rotation runs: closing asks first, and
  // once the user lets it go, the program ends without waiting for it.
  hold_job_threads();
  handle(ev::Rotate{false, 1, 90});
  ASSERT_TRUE(shell_.state.document_job_running);
  ASSERT_FALSE(doc().unsaved);
  shell_.window->answers = {false, true};
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_EQ(shell_.window->questions, Scripts{tr("confirm.close_unsaved")});
  EXPECT_FALSE(shell_.toolkit.quit_code);
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_EQ(shell_.window->questions.size(), 2u);
  EXPECT_EQ(shell_.toolkit.quit_code, 0);
  EXPECT_FALSE(shell_.state.closing);
  // Opening another file asks the same.
  FakeShell other;
  HeldThreads threads;
  other.state.job_threads = threads.starter();
  other.state.document->path = doc().path;
  handle_user_event(other.state, ev::Rotate{false, 1, 90});
  other.window->answer = false;
  handle_user_event(other.state, ev::OpenDroppedFile{dir_ / "next.pdf"});
  EXPECT_EQ(other.window->questions, Scripts{tr("confirm.discard_unsaved")});
  threads.release();
  ASSERT_TRUE(other.finish_document_job());
}

TEST_F(DocumentJobs, TheMainWindowsCloseIsAnsweredWhileThePrintWindowIsOpen) {
  // The print window holds the main window: a close brings it to the front.
  handle(ev::PrintWindowOpen{false, 1});
  ASSERT_TRUE(shell_.state.print_window);
  auto* print_window = static_cast<testing::FakeWindow*>(shell_.state.print_window.get());
  const int presented = print_window->presented;
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_EQ(print_window->presented, presented + 1);
  EXPECT_FALSE(shell_.toolkit.quit_code);
  // Closed, the main window takes its close again.
  handle_window_event(shell_.state, *shell_.state.print_window, we::CloseRequested{});
  EXPECT_FALSE(shell_.state.print_window);
  EXPECT_TRUE(shell_.window->enabled);
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_EQ(shell_.toolkit.quit_code, 0);
}

TEST_F(DocumentJobs, AJobThreadThatCannotStartIsAFailure) {
  shell_.state.job_threads = [](std::function<void()>) {
    throw std::runtime_error("no threads left");
  };
  handle(ev::Rotate{false, 1, 90});
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_EQ(scripts(), (Scripts{document_busy_script(true),
                                alert_message_script(tr("detail.thread_not_started")),
                                document_busy_script(false)}));
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(shell_.state.document_job_running);
  EXPECT_EQ(shell_.state.writing_jobs->count(), 0u);
}

}  // namespace
}  // namespace velno
