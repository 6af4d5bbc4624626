// Document jobs against a fake window toolkit: the work runs on a thread of
// its own while the loop keeps handling events, one job at a time, and an
// outcome that no longer fits the open document is dropped; the program's end
// waits for a job still writing a file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/event_loop.hpp"
#include "app/page_scripts.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::FakeShell;
using Bytes = std::vector<std::uint8_t>;
using Scripts = std::vector<std::string>;
namespace we = platform::window_event;

// Job threads that wait for the test's word before they run.
class HeldThreads {
 public:
  detail::ThreadStarter starter() {
    return [gate = gate_](std::function<void()> body) {
      ++gate->started;
      std::thread([gate, body = std::move(body)] {
        {
          std::unique_lock lock(gate->mutex);
          gate->released.wait(lock, [&] { return gate->open; });
        }
        body();
      }).detach();
    };
  }
  void release() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->released.notify_all();
  }
  int started() const { return gate_->started; }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    int started = 0;  // counted on the loop thread
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

class DocumentJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    set_language("ja");
    dir_ = fixture::make_temp_dir("document-jobs");
    const auto path = dir_ / "doc.pdf";
    fixture::write_file(path, fixture::make_pdf(std::vector<fixture::Page>(3)));
    shell_.state.document->path = path;
    shell_.state.document->name = "doc.pdf";
  }
  void TearDown() override {
    threads_.release();  // a job still held back ends on its own
    std::filesystem::remove_all(dir_);
  }
  void hold_job_threads() { shell_.state.document_job_threads = threads_.starter(); }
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
  // refused without a word, and closing the window asks the discard question.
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
  EXPECT_EQ(scripts(), Scripts{document_busy_script(true)});

  threads_.release();
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_FALSE(shell_.state.document_job_running);
  ASSERT_TRUE(doc().bytes);
  EXPECT_EQ(testing::page_rotations(*doc().bytes), (std::vector<int>{90, 90, 90}));
  EXPECT_EQ(scripts(), (Scripts{document_busy_script(true), reload_or_set_pdf_file_script("doc.pdf"),
                                document_busy_script(false)}));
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
  for (const UserEvent& command : commands) handle(command);
  // Nothing asked, nothing started, nothing said.
  EXPECT_EQ(threads_.started(), 1);
  EXPECT_TRUE(shell_.window->choosers.empty());
  EXPECT_EQ(scripts(), Scripts{document_busy_script(true)});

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

TEST_F(DocumentJobs, AnOutcomeForAnOlderDocumentIsDropped) {
  struct Case {
    const char* what;
    std::function<void(EventLoopState&)> meanwhile;
  } cases[] = {
      {"another file opened", [](EventLoopState& s) { s.open_generation->fetch_add(1); }},
      {"another change stored", [](EventLoopState& s) { ++s.document->edits; }},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    HeldThreads threads;
    shell.state.document_job_threads = threads.starter();
    shell.state.document->path = doc().path;
    handle_user_event(shell.state, ev::Rotate{false, 1, 90});
    c.meanwhile(shell.state);
    threads.release();
    ASSERT_TRUE(shell.finish_document_job()) << c.what;
    EXPECT_FALSE(shell.state.document->bytes) << c.what;
    EXPECT_FALSE(shell.state.document->unsaved) << c.what;
    // Only the overlay goes; the next job may start.
    EXPECT_EQ(shell.view->scripts, (Scripts{document_busy_script(true), document_busy_script(false)})) << c.what;
    EXPECT_FALSE(shell.state.document_job_running) << c.what;
  }
}

TEST_F(DocumentJobs, TheEndWaitsForAJobStillWritingItsFile) {
  // Save As chosen, then the window closed before the job ran: the program
  // ends only once the copy is written whole.
  hold_job_threads();
  const auto copy = dir_ / "copy.pdf";
  shell_.window->chosen = {copy};
  handle(ev::MenuCommand{"menu.save_as"});
  ASSERT_EQ(threads_.started(), 1);
  handle_window_event(shell_.state, *shell_.window, we::CloseRequested{});
  EXPECT_TRUE(shell_.toolkit.quit_code);
  EXPECT_EQ(shell_.state.document_jobs->count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(copy));

  threads_.release();
  shell_.state.document_jobs->wait_until_none();
  EXPECT_EQ(fixture::read_file(copy), fixture::read_file(*doc().path));
}

TEST_F(DocumentJobs, AJobThreadThatCannotStartIsAFailure) {
  shell_.state.document_job_threads = [](std::function<void()>) {
    throw std::runtime_error("no threads left");
  };
  handle(ev::Rotate{false, 1, 90});
  ASSERT_TRUE(shell_.finish_document_job());
  EXPECT_EQ(scripts(), (Scripts{document_busy_script(true),
                                alert_message_script(tr("detail.thread_not_started")),
                                document_busy_script(false)}));
  EXPECT_FALSE(doc().bytes);
  EXPECT_FALSE(shell_.state.document_job_running);
  EXPECT_EQ(shell_.state.document_jobs->count(), 0u);
}

}  // namespace
}  // namespace velno
