// One event at a time across dialogs, with the program's own handlers: what
// the user does while a question is open waits for it, in order, and nothing
// is handled after the program quits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "app/event_loop.hpp"
#include "app/page_scripts.hpp"
#include "app/window_state.hpp"
#include "i18n/i18n.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using testing::FakeShell;
namespace we = platform::window_event;

class ModalEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("velno-modal-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);  // the close saves the placement here
    set_language("en");
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

void set_unsaved(FakeShell& shell) {
  std::lock_guard lock(shell.state.document->mutex);
  shell.state.document->unsaved = true;
  shell.state.document->name = "old.pdf";
  shell.state.document->path = "/old/old.pdf";
}

TEST_F(ModalEvents, WhatHappensDuringAQuestionWaitsForItInOrder) {
  const std::string close = tr("confirm.close_unsaved"), discard = tr("confirm.discard_unsaved");
  const struct {
    const char* what;
    bool drop_first;  // while the first question is open: a drop, then a close; or the other way round
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<std::string> scripts;
  } cases[] = {
      // The second close is answered OK and quits: the drop behind it is never handled.
      {"close, then drop", false, {false, true}, {close, close}, {}},
      // The drop asks its own question and starts opening; the close behind it
      // quits before the open's second stage, which is never handled.
      {"drop, then close", true, {false, true, true}, {close, discard, close},
       {set_pdf_file_pending_script("dropped.pdf")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeShell shell;
    set_unsaved(shell);
    shell.window->answers = c.answers;
    shell.window->while_open.push_back([&] {
      const EventProxy proxy = shell.queue->proxy();
      if (c.drop_first) proxy.send(ev::OpenDroppedFile{"/new/dropped.pdf"});
      shell.toolkit.loop.user(*shell.window, we::CloseRequested{});
      if (!c.drop_first) proxy.send(ev::OpenDroppedFile{"/new/dropped.pdf"});
    });
    shell.toolkit.loop.user(*shell.window, we::CloseRequested{});

    EXPECT_EQ(run_event_loop(shell.toolkit, *shell.queue, shell.state), 0);
    EXPECT_EQ(shell.window->questions, c.questions);
    EXPECT_EQ(shell.window->most_dialogs_open, 1) << "a question was asked inside another";
    EXPECT_EQ(shell.view->scripts, c.scripts);
    EXPECT_EQ(shell.state.document->path, std::filesystem::path("/old/old.pdf"));
    EXPECT_TRUE(std::filesystem::exists(window_state_path()));
    EXPECT_FALSE(shell.queue->proxy().send(ev::PrintWindowClose{})) << "the loop left its queue open";
  }
}

TEST_F(ModalEvents, ApplicationEventsDuringAQuestionFollowItInOrder) {
  FakeShell shell;
  set_unsaved(shell);
  shell.window->answer = false;  // the question is cancelled: the program goes on
  shell.window->while_open.push_back([&] {
    const EventProxy proxy = shell.queue->proxy();
    proxy.send(ev::PageChanged{4});
    shell.toolkit.loop.user(*shell.window, we::Resized{1000, 800});
    proxy.send(ev::PageChanged{9});
    proxy.send(ev::SetNativeTheme{true});
    // Inside the question nothing of this has happened yet.
    shell.toolkit.loop.run_pending();
    EXPECT_EQ(*shell.state.current_page, 1u);
    EXPECT_EQ(shell.view->fits, 0);
  });
  shell.toolkit.loop.user(*shell.window, we::CloseRequested{});
  EXPECT_EQ(run_event_loop(shell.toolkit, *shell.queue, shell.state), -1);  // nothing quit
  EXPECT_EQ(shell.window->questions.size(), 1u);
  EXPECT_EQ(*shell.state.current_page, 9u);
  EXPECT_EQ(shell.view->fits, 1);
  EXPECT_EQ(shell.window->themes, (std::vector<testing::FakeWindow::Theme>{{true, true, false}}));
  EXPECT_EQ(shell.state.placement->placement.width, 500.0);
}

}  // namespace
}  // namespace velno
