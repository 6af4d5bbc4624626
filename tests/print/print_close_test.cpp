// Closing the program while a print is on its way, against the fake window
// toolkit with the private CUPS server as its print system: the print job's
// thread is held back until the main window's close (or File → Exit) was
// asked, and the program ends only once the whole job is at the queue,
// which gives every page to its output file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "app/event_loop.hpp"
#include "app/handlers/menu_commands.hpp"
#include "app/handlers/print_request_handler.hpp"
#include "app/page_scripts.hpp"
#include "app/program_end.hpp"
#include "cups_fixture.hpp"
#include "cups_jobs.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "platform/cups_print_system.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

constexpr const char* kQueue = "velno-test-close";
constexpr int kPages = 12;

class PrintAtClose : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The job saves the printer profiles in a settings folder of this test's own.
    home_ = std::filesystem::temp_directory_path() / ("velno-print-close-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home_); }

  void SetUp() override {
    VELNO_REQUIRE_CUPS();
    testing::use_pinned_pdfium();
    set_language("en");
    shell_.toolkit.real_printers = &cups_;
    shell_.state.job_threads = [this](std::function<void()> b) { body_ = std::move(b); };
    shell_.state.document->bytes = fixture::make_pdf(std::vector<fixture::Page>(kPages));
    shell_.state.document->name = "twelve.pdf";
  }
  void TearDown() override { set_language("ja"); }

  static inline std::filesystem::path home_;
  platform::CupsPrintSystem cups_;
  testing::FakeShell shell_;
  std::function<void()> body_;
};

TEST_F(PrintAtClose, TheProgramEndsOnceThePrintIsAtThePrinter) {
  struct Way {
    const char* name;
    std::function<void(testing::FakeShell&)> close;
  } ways[] = {
      {"the close button",
       [](testing::FakeShell& shell) {
         handle_window_event(shell.state, *shell.window, platform::window_event::CloseRequested{});
       }},
      {"File → Exit",
       [](testing::FakeShell& shell) {
         HandlerContext ctx = shell.context();
         handle_menu_event(ctx, "menu.exit", *shell.state.web_context);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    testing::FakeShell& shell = shell_;
    shell.toolkit.quit_code.reset();
    shell.state.closing = false;
    shell.window->enabled = true;
    std::filesystem::resize_file(testing::cups_output_file(kQueue), 0);
    const std::vector<int> before = testing::queue_jobs(kQueue);

    PrintRequest request;
    request.printer = kQueue;
    HandlerContext ctx = shell.context();
    handle_print_request(ctx, ev::Print{request});
    ASSERT_TRUE(body_);
    EXPECT_EQ(shell.view->scripts.back(), set_printing_script(true));

    way.close(shell);
    // No question (nothing is unsaved); the window says it sends the print
    // and takes no input meanwhile; the program goes on.
    EXPECT_TRUE(shell.window->questions.empty());
    ASSERT_FALSE(shell.toolkit.quit_code);
    EXPECT_FALSE(shell.window->enabled);
    EXPECT_EQ(shell.view->scripts.back(), show_finishing_script(tr("ui.finishing_print_before_close")));
    EXPECT_EQ(testing::queue_jobs(kQueue), before);  // nothing sent yet

    // Run as the program runs it: the thread lets go of the job with its body.
    std::thread(std::exchange(body_, nullptr)).join();
    ASSERT_TRUE(shell.run_until_quit());
    EXPECT_EQ(shell.toolkit.quit_code, 0);
    end_after_loop(*shell.state.writing_jobs, nullptr);

    const std::vector<int> after = testing::queue_jobs(kQueue);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(testing::wait_for_job_end(after.back()), 9);  // completed
    EXPECT_EQ(testing::pdf_page_sizes(testing::cups_output_file(kQueue)).size(), std::size_t{kPages});
  }
}

}  // namespace
}  // namespace velno
