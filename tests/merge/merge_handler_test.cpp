// The merge window's handlers against a fake window toolkit, with real merge jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/event_loop.hpp"
#include "app/handlers/merge_handler.hpp"
#include "app/page_scripts.hpp"
#include "app/program_end.hpp"
#include "app/webview_host.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "shell_fakes.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeShell;
using testing::FakeView;
using testing::FakeWindow;
namespace fs = std::filesystem;

// A home whose desktop folder exists, set before anything asks the desktop
// for its folders (they are read once per process).
struct DesktopHome {
  // The desktop gets a folder name other than Desktop, so when the first test finds it, that shows
  // the user-dirs file was read.
  DesktopHome() : home(fixture::make_temp_dir("merge-home")), desktop(home / "Schreibtisch") {
    fs::create_directories(home / ".config");
    fs::create_directories(desktop);
    // The file uses the XDG user-dirs form, with $HOME standing for the home set below.
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  }
  // Removes the whole made-up home, desktop and config included.
  ~DesktopHome() { fs::remove_all(home); }
  fs::path home;
  fs::path desktop;
};
// A namespace-scope object is built before any test runs, so the environment is ready before
// anything first asks for the desktop folder.
const DesktopHome kHome;

// E.g. "%PDF" gives the four bytes of those characters.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class MergeHandlers : public ::testing::Test {
 protected:
  // Each test starts in Japanese, without the font debug switch that would change the page
  // address, and with a fresh folder of its own.
  void SetUp() override {
    set_language("ja");
    ::unsetenv("VELNO_DEBUG_FONTS");
    dir_ = fixture::make_temp_dir("merge-handler");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens the merge window on the fake shell's web context.
  void open_window() { open_merge_window(ctx_, *shell_.state.web_context); }
  // These assume the window and view exist; dynamic_cast on a reference throws std::bad_cast if
  // they are not the fakes.
  FakeWindow& window() { return dynamic_cast<FakeWindow&>(*shell_.state.merge_window); }
  FakeView& page() { return dynamic_cast<FakeView&>(*shell_.state.merge_webview); }
  std::vector<std::string>& page_scripts() { return page().scripts; }
  std::vector<MergeFile>& files() { return shell_.state.merge_files; }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const MergeFile& file : files()) out.push_back(file.name);
    return out;
  }

  // Announces an upload as the page does, by id, name and size; a size of 0 is an empty file that
  // sends no chunk.
  void begin(std::string id, std::string name, std::uint64_t size = 100) {
    handle_merge_add_begin(ctx_, ev::MergeAddBegin{size, std::move(id), std::move(name)});
  }
  // One piece of an upload; `last` marks the piece that should complete it.
  void chunk(std::string id, std::string_view data, bool last) {
    handle_merge_add_chunk(ctx_, ev::MergeAddChunk{last, std::move(id), bytes_of(data)});
  }
  // Writes a file into the test's folder and returns its path, for drops and for checks on saves.
  fs::path write(const std::string& name, const Bytes& bytes) {
    fixture::write_file(dir_ / name, bytes);
    return dir_ / name;
  }
  // A whole blank PDF of `pages` pages, sent in one message.
  void add_pdf(const std::string& name, std::size_t pages) {
    handle_merge_add_bytes(ctx_, ev::MergeAddBytes{name, fixture::make_blank_pdf(pages)});
  }

  // The job's done event, once it has come.
  std::optional<ev::MergeDone> job_result() {
    // Polls the queued events every 10 ms for up to 30 seconds and returns the first merge result
    // it finds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (UserEvent& event : shell_.queued()) {
        if (auto* done = std::get_if<ev::MergeDone>(&event)) return std::move(*done);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the merge job did not end";
    return std::nullopt;
  }
  // The next `count` reads of dropped files, as they came.
  std::vector<ev::MergeDropRead> drops_read(std::size_t count) {
    // Gathers read results until `count` have come or 30 seconds pass, checking every 5 ms; fewer
    // than `count` fails the test, but what came is still returned.
    std::vector<ev::MergeDropRead> read;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read.size() < count && std::chrono::steady_clock::now() < deadline) {
      for (UserEvent& event : shell_.queued()) {
        if (auto* done = std::get_if<ev::MergeDropRead>(&event)) read.push_back(std::move(*done));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(read.size(), count) << "reads of dropped files that did not end";
    return read;
  }
  void finish_drops(std::size_t count) {
    // Hands each read result to its handler in the order it arrived.
    for (ev::MergeDropRead& read : drops_read(count)) handle_merge_drop_read(ctx_, std::move(read));
  }
  // Hands the job's done event to its handler.
  void finish_job() {
    if (auto done = job_result()) handle_merge_done(ctx_, std::move(*done));
  }

  // shell_ must come before ctx_: members are initialised in declaration order, and ctx_ is taken
  // from shell_.
  FakeShell shell_;
  HandlerContext ctx_ = shell_.context();
  fs::path dir_;
};

TEST_F(MergeHandlers, OpensTheMergeWindowOnItsPageWithTheDesktopAsDestination) {
  // The desktop comes from the user-dirs file that DesktopHome wrote.
  ASSERT_EQ(default_desktop_dir(), kHome.desktop);
  // A left-over file and a running flag, both of which opening must clear.
  files().push_back({"left over", nullptr});
  shell_.state.merge_running = true;
  open_window();
  ASSERT_EQ(shell_.toolkit.window_specs.size(), 1u);
  EXPECT_EQ(shell_.toolkit.window_specs[0].title, "velnoPDF — 複数ファイルの結合");
  EXPECT_EQ(shell_.toolkit.window_specs[0].inner_size, (std::pair{720.0, 560.0}));
  EXPECT_EQ(page().setup.page_address, "velno://localhost/index.html?mergeWindow=1");
  EXPECT_EQ(page().setup.init_scripts.back(), merge_window_init_script(kHome.desktop.string()));
  // The view gets no drop callback; drops go to the window instead.
  EXPECT_FALSE(page().setup.on_drop);
  EXPECT_TRUE(page().setup.drops_to_window);
  // Opening sends only the locale script to the page.
  EXPECT_EQ(page_scripts(), std::vector<std::string>{locale_script()});
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(shell_.state.merge_running);
  EXPECT_EQ(shell_.state.merge_base_dir, kHome.desktop);

  // A second opening brings the window forward and keeps its list.
  add_pdf("a.pdf", 1);
  open_window();
  // The window is presented once, no second window is made, and the list still holds a.pdf.
  EXPECT_EQ(window().presented, 1);
  EXPECT_EQ(shell_.toolkit.window_specs.size(), 1u);
  EXPECT_EQ(names(), std::vector<std::string>{"a.pdf"});
}

TEST_F(MergeHandlers, DebugModeAndFailuresToOpen) {
  ::setenv("VELNO_DEBUG_FONTS", "1", 1);
  // The debug switch adds debugFonts=1 to the page address; the window is then closed so the next
  // opening creates it anew.
  open_window();
  EXPECT_EQ(page().setup.page_address, "velno://localhost/index.html?mergeWindow=1&debugFonts=1");
  handle_merge_window_close(ctx_);
  ::unsetenv("VELNO_DEBUG_FONTS");

  // When the toolkit cannot make the window, no merge window is kept and the main view shows the
  // alert.
  shell_.toolkit.window_error = "no display";
  open_window();
  EXPECT_FALSE(shell_.state.merge_window);
  EXPECT_EQ(shell_.view->scripts.back(), alert_script("ui.merge_window_create_failed"));
  shell_.toolkit.window_error.reset();

  // When the web view fails, the window made for it is not kept either, and the alert names the
  // merge window and the error, in English.
  shell_.toolkit.view_error = "web process crashed";
  set_language("en");
  open_window();
  EXPECT_FALSE(shell_.state.merge_window);
  EXPECT_FALSE(shell_.state.merge_webview);
  EXPECT_EQ(shell_.view->scripts.back(),
            alert_message_script(webview_init_error_text("Merge Window", "web process crashed")));
}

TEST_F(MergeHandlers, UploadsJoinTheListWithTheirLastChunk) {
  open_window();
  // Ids and names are trimmed: " u1 " and " u1" both reach upload u1, and " a.PDF " is listed as
  // "a.PDF".
  begin(" u1 ", " a.PDF ");
  chunk("u1", "%PDF-1.7 first", false);
  // Nothing is listed until the last chunk arrives.
  EXPECT_TRUE(files().empty());
  chunk(" u1", " half", true);
  ASSERT_EQ(names(), std::vector<std::string>{"a.PDF"});
  EXPECT_EQ(*files()[0].data, bytes_of("%PDF-1.7 first half"));
  // An upload has no path, so the add-file script gets an empty one; the finished upload is
  // forgotten.
  EXPECT_EQ(page_scripts().back(), merge_add_file_script("a.PDF", ""));
  EXPECT_TRUE(shell_.state.merge_uploads.empty());

  // The same id again replaces the upload and what it had received.
  begin("u2", "first.pdf");
  chunk("u2", "%PDF-old", false);
  begin("u2", "second.pdf");
  chunk("u2", "%PDF-new", true);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.PDF", "second.pdf"}));
  EXPECT_EQ(*files()[1].data, bytes_of("%PDF-new"));

  // Each of the following is refused without a script: non-PDF content, an unknown id, a .txt
  // name, a blank id, a blank name (U+3000 counts as blank), and an empty file, which stays
  // pending as u6.
  const std::size_t scripts = page_scripts().size();
  begin("u3", "fake.pdf");
  chunk("u3", "GIF89a", true);    // not a PDF: dropped without a word
  chunk("nobody", "%PDF", true);  // no such upload
  begin("u4", "notes.txt");
  chunk("u4", "%PDF", true);
  begin("  ", "blank-id.pdf");
  begin("u5", " \u3000 ");
  begin("u6", "empty.pdf", 0);  // an empty file announces itself and sends no chunk
  EXPECT_EQ(names(), (std::vector<std::string>{"a.PDF", "second.pdf"}));
  EXPECT_EQ(page_scripts().size(), scripts);
  EXPECT_EQ(shell_.state.merge_uploads.size(), 1u);
  EXPECT_TRUE(shell_.state.merge_uploads.contains("u6"));
  // Whole files sent at once.
  handle_merge_add_bytes(ctx_, ev::MergeAddBytes{" b.pdf ", bytes_of("%PDF-1.4")});
  handle_merge_add_bytes(ctx_, ev::MergeAddBytes{"c.pdf", bytes_of("%PD")});
  handle_merge_add_bytes(ctx_, ev::MergeAddBytes{"d.txt", bytes_of("%PDF")});
  // " b.pdf " was trimmed; "%PD" is too short to start with "%PDF" and is refused, and so is the
  // .txt name.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.PDF", "second.pdf", "b.pdf"}));
}

TEST_F(MergeHandlers, AdditionsAreIgnoredWhileAMergeRunsOrWithoutTheWindow) {
  // Without the window, additions and uploads are ignored.
  add_pdf("early.pdf", 1);
  begin("u", "early.pdf");
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(shell_.state.merge_uploads.empty());

  open_window();
  begin("u", "a.pdf");
  // While a merge runs, a chunk that would complete u leaves it pending, and new files, uploads
  // and drops are ignored.
  shell_.state.merge_running = true;
  chunk("u", "%PDF", true);
  add_pdf("b.pdf", 1);
  begin("v", "c.pdf");
  handle_merge_window_drop(ctx_, write("d.pdf", fixture::make_blank_pdf(1)));
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(shell_.state.merge_uploads.size(), 1u);
}

// A name holding a place's braces is named whole, its braces not filled.
TEST_F(MergeHandlers, AnUnreadableDropIsNamedWhole) {
  open_window();
  // The dropped path does not exist, so its read fails; the alert shows the name with its braces
  // as written.
  handle_merge_window_drop(ctx_, dir_ / "{detail} (v2): x.pdf");
  finish_drops(1);
  ASSERT_FALSE(page_scripts().empty());
  EXPECT_TRUE(page_scripts().back().starts_with(R"(alert("「{detail} (v2): x.pdf」を読み込めませんでした: )"))
      << page_scripts().back();
}

TEST_F(MergeHandlers, DroppedFilesAreReadAndTheFirstGivesTheDestination) {
  open_window();
  // Without a destination, the first dropped file that is read gives its folder.
  shell_.state.merge_base_dir.reset();
  fs::create_directories(dir_ / "other");
  const fs::path report = write("report.PDF", bytes_of("not a pdf inside"));
  // Refused for its .txt name before any read, so three reads follow, not four.
  handle_merge_window_drop(ctx_, write("report.txt", bytes_of("%PDF")));
  handle_merge_window_drop(ctx_, dir_ / "missing.pdf");
  handle_merge_window_drop(ctx_, report);
  handle_merge_window_drop(ctx_, write("other/b.pdf", bytes_of("%PDF-b")));
  finish_drops(3);
  // report.PDF is listed though its content is not a PDF, since a dropped file's content is not
  // checked; other/b.pdf's folder does not replace the destination report.PDF set.
  EXPECT_EQ(names(), (std::vector<std::string>{"report.PDF", "b.pdf"}));
  EXPECT_EQ(*files()[0].data, bytes_of("not a pdf inside"));
  EXPECT_EQ(shell_.state.merge_base_dir, dir_);
  // The locale script, the alert for missing.pdf, the destination, and the two additions, which
  // carry their paths.
  ASSERT_EQ(page_scripts().size(), 5u);
  // A file that cannot be read is told, with the reason.
  EXPECT_TRUE(page_scripts()[1].starts_with(R"(alert("「missing.pdf」を読み込めませんでした: )")) << page_scripts()[1];
  EXPECT_EQ(std::vector<std::string>(page_scripts().begin() + 2, page_scripts().end()),
            (std::vector<std::string>{merge_set_base_dir_script(dir_.string()),
                                      merge_add_file_script("report.PDF", report.string()),
                                      merge_add_file_script("b.pdf", (dir_ / "other" / "b.pdf").string())}));
}

// A dropped file is read on a job's thread: while a large one is read the
// loop handles other events, and the files join the list in the order they
// were dropped, whichever read ends first. A read that ends after the window
// closed finds nothing waiting.
TEST_F(MergeHandlers, DroppedFilesAreReadOffTheLoopInDropOrder) {
  // Holds each job's body until release, so the reads stay unfinished while the test goes on.
  testing::HeldThreads threads;
  shell_.state.job_threads = threads.starter();
  open_window();
  const Bytes large = fixture::make_blank_pdf(2000);
  const fs::path big = write("big.pdf", large);
  const fs::path small = write("small.pdf", bytes_of("%PDF-small"));
  handle_merge_window_drop(ctx_, big);
  handle_merge_window_drop(ctx_, small);
  EXPECT_EQ(threads.started(), 2);
  EXPECT_TRUE(files().empty());
  // The event loop still handles other events while the reads wait.
  handle_user_event(shell_.state, ev::PageChanged{7});
  EXPECT_EQ(shell_.state.current_page->load(), 7u);
  add_pdf("sent.pdf", 1);  // a file the page sends joins at once
  threads.release();
  std::vector<ev::MergeDropRead> read = drops_read(2);
  // Sorting by name in descending order hands small.pdf's result over first, the reverse of the
  // drop order.
  std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
  ASSERT_EQ(read[0].name, "small.pdf");
  for (ev::MergeDropRead& done : read) handle_merge_drop_read(ctx_, std::move(done));
  // big.pdf still comes before small.pdf, both after the page's file that joined at once.
  EXPECT_EQ(names(), (std::vector<std::string>{"sent.pdf", "big.pdf", "small.pdf"}));
  EXPECT_EQ(*files()[1].data, large);

  // A read started before the window closed ends after it reopened, and must add nothing.
  handle_merge_window_drop(ctx_, small);
  handle_merge_window_close(ctx_);
  open_window();
  finish_drops(1);
  EXPECT_TRUE(files().empty());
}

TEST_F(MergeHandlers, TheFolderChooserStartsAtTheDestination) {
  open_window();
  // The first chooser returns nothing, as if cancelled; the second returns the test folder.
  window().chosen = {std::nullopt, dir_};
  handle_merge_pick_dir(ctx_);  // cancelled
  EXPECT_EQ(shell_.state.merge_base_dir, kHome.desktop);
  handle_merge_pick_dir(ctx_);
  EXPECT_EQ(shell_.state.merge_base_dir, dir_);
  EXPECT_EQ(page_scripts().back(), merge_set_base_dir_script(dir_.string()));
  ASSERT_EQ(window().choosers.size(), 2u);
  EXPECT_EQ(window().choosers[0].kind, "folder");
  EXPECT_EQ(window().choosers[0].start_folder, kHome.desktop);
  // Both choosers start at the desktop, which was the destination when each was opened.
  EXPECT_EQ(window().choosers[1].start_folder, kHome.desktop);

  // Without a destination the chooser starts in the current folder.
  shell_.state.merge_base_dir.reset();
  handle_merge_pick_dir(ctx_);
  EXPECT_EQ(window().choosers[2].start_folder, fs::current_path());
}

TEST_F(MergeHandlers, RefusalsComeBeforeAnyJob) {
  open_window();
  const fs::path out = dir_;
  // A refused save gives exactly its alert and the start-failed script, leaves no merge running,
  // and keeps the window enabled.
  auto refused = [&](const std::string& name, const std::string& alert) {
    page_scripts().clear();
    handle_merge_save(ctx_, ev::MergeSave{out, name});
    EXPECT_EQ(page_scripts(), (std::vector<std::string>{alert, merge_start_failed_script()}))
        << name;
    EXPECT_FALSE(shell_.state.merge_running);
    EXPECT_TRUE(window().enabled);
  };
  // With no files, the hint to drop PDFs is given.
  refused("merged", alert_script("ui.merge_drop_pdf_hint"));
  add_pdf("a.pdf", 1);
  refused("   ", alert_message_script("保存ファイル名を入力してください。"));
  refused("a:b", alert_message_script("保存ファイル名に使用できない文字が含まれています。"));
  refused("..", alert_message_script("保存ファイル名に使用できない文字が含まれています。"));
  write("taken.pdf", bytes_of("mine"));
  // "taken" becomes taken.pdf, which already exists.
  refused("taken",
          alert_message_script("同名のファイルが既に存在します。別名を指定してください。"));
  // A symlink whose target is missing still counts as an existing file.
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling.pdf");
  refused("dangling.pdf",
          alert_message_script("同名のファイルが既に存在します。別名を指定してください。"));
  set_language("en");
  refused("a:b", alert_message_script("File name contains invalid characters."));
  // The existing file is untouched, and no job event was queued.
  EXPECT_EQ(fixture::read_file(dir_ / "taken.pdf"), bytes_of("mine"));
  EXPECT_TRUE(shell_.queued().empty());
}

TEST_F(MergeHandlers, AMergeDisablesTheWindowUntilItsResult) {
  open_window();
  add_pdf("a.pdf", 2);
  add_pdf("b.pdf", 3);
  page_scripts().clear();
  // The name is trimmed and given .pdf, so the target is merged.pdf.
  handle_merge_save(ctx_, ev::MergeSave{dir_, " merged "});
  EXPECT_TRUE(shell_.state.merge_running);
  EXPECT_FALSE(window().enabled);
  // The window is brought forward once when the merge starts.
  EXPECT_EQ(window().presented, 1);
  EXPECT_EQ(page_scripts(), std::vector<std::string>{merge_started_script()});
  // Further saves and additions wait for the result.
  handle_merge_save(ctx_, ev::MergeSave{dir_, "again"});
  add_pdf("c.pdf", 1);
  // Afterwards the window is enabled, the success script names the path, and the file has 2 + 3 =
  // 5 pages; the save and the file sent while the merge ran left no trace.
  finish_job();
  const fs::path target = dir_ / "merged.pdf";
  EXPECT_FALSE(shell_.state.merge_running);
  EXPECT_TRUE(window().enabled);
  EXPECT_EQ(page_scripts().back(), merge_done_script(true, "保存しました: " + target.string()));
  EXPECT_EQ(fixture::page_count(fixture::read_file(target)), 5);
  EXPECT_FALSE(fs::exists(dir_ / "again.pdf"));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.pdf", "b.pdf"}));

  // A failed merge enables the window again too.
  handle_merge_add_bytes(ctx_, ev::MergeAddBytes{"bad.pdf", bytes_of("%PDF-broken")});
  // "%PDF-broken" passes the header check when added but fails when the merge parses it.
  handle_merge_save(ctx_, ev::MergeSave{dir_, "second.PDF"});
  EXPECT_FALSE(window().enabled);
  finish_job();
  EXPECT_TRUE(window().enabled);
  EXPECT_TRUE(page_scripts().back().starts_with(
      "try { if (window.velnoMergeDone) "
      "window.velnoMergeDone({\"message\":\"PDFの解析に失敗しました: "))
      << page_scripts().back();
  // The failure names the file in parentheses and carries ok false.
  EXPECT_NE(page_scripts().back().find(" (bad.pdf)\",\"ok\":false}"), std::string::npos);
  // Nothing is written under the given name.
  EXPECT_FALSE(fs::exists(dir_ / "second.PDF"));
}

// A merge whose copy needs a deeper stack than the helper's thread has ends
// the helper, not the program: the page is told with the text that names the
// merge, nothing is written, and the next merge goes through.
TEST_F(MergeHandlers, AMergeThatEndsTheHelperWritesNothingAndTheNextWorks) {
  // Helpers run with a usual stack, which the chain file's copy needs more than.
  shell_.use_helpers_with_a_usual_stack();
  open_window();
  add_pdf("a.pdf", 2);
  // The file whose copy needs the deeper stack.
  handle_merge_add_bytes(ctx_, ev::MergeAddBytes{"chain.pdf", fixture::object_chain_page(200'000)});
  handle_merge_save(ctx_, ev::MergeSave{dir_, "merged"});
  finish_job();
  EXPECT_EQ(page_scripts().back(), merge_done_script(false, "ファイルの結合中にヘルパープロセスが異常終了しました。"));
  EXPECT_FALSE(fs::exists(dir_ / "merged.pdf"));
  EXPECT_TRUE(window().enabled);

  // Drops chain.pdf, the last file in the list.
  files().pop_back();
  add_pdf("b.pdf", 3);
  handle_merge_save(ctx_, ev::MergeSave{dir_, "merged"});
  finish_job();
  EXPECT_EQ(page_scripts().back(), merge_done_script(true, "保存しました: " + (dir_ / "merged.pdf").string()));
  EXPECT_EQ(fixture::page_count(fixture::read_file(dir_ / "merged.pdf")), 5);
}

TEST_F(MergeHandlers, ClosingForgetsEverythingAndARunningJobStillFinishes) {
  open_window();
  add_pdf("a.pdf", 1);
  begin("u", "pending.pdf");
  handle_merge_save(ctx_, ev::MergeSave{dir_, "out"});
  // Closing while the job runs clears the window, list, uploads, destination and running flag.
  handle_merge_window_close(ctx_);
  EXPECT_FALSE(shell_.state.merge_window);
  EXPECT_FALSE(shell_.state.merge_webview);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(shell_.state.merge_uploads.empty());
  EXPECT_FALSE(shell_.state.merge_base_dir);
  EXPECT_FALSE(shell_.state.merge_running);
  // The job still finishes and writes its one page.
  std::optional<ev::MergeDone> first = job_result();
  ASSERT_TRUE(first);
  EXPECT_EQ(fixture::page_count(fixture::read_file(dir_ / "out.pdf")), 1);
  open_window();
  EXPECT_TRUE(files().empty());

  // The closed window's result reaches neither the new window idle nor its own merge.
  handle_merge_done(ctx_, *first);
  // Handed to the new, idle window, the old result sends nothing.
  EXPECT_EQ(page_scripts(), std::vector<std::string>{locale_script()});
  add_pdf("b.pdf", 2);
  handle_merge_save(ctx_, ev::MergeSave{dir_, "second"});
  page_scripts().clear();
  // Handed over while the new window's own merge runs, it neither ends that merge nor reaches the
  // page.
  handle_merge_done(ctx_, *first);
  EXPECT_TRUE(shell_.state.merge_running);
  EXPECT_FALSE(window().enabled);
  EXPECT_TRUE(page_scripts().empty());
  finish_job();
  EXPECT_FALSE(shell_.state.merge_running);
  EXPECT_TRUE(window().enabled);
  EXPECT_EQ(page_scripts(),
            std::vector<std::string>{merge_done_script(true, "保存しました: " + (dir_ / "second.pdf").string())});
}

TEST_F(MergeHandlers, ClosingTheMainWindowDuringAMergeWaitsForItsFile) {
  // The merge's thread held back until the main window was asked to close.
  std::function<void()> body;
  // The job's body is kept instead of run, so the merge is still going when the close request
  // comes.
  shell_.state.job_threads = [&](std::function<void()> b) { body = std::move(b); };
  open_window();
  add_pdf("a.pdf", 2);
  add_pdf("b.pdf", 3);
  handle_merge_save(ctx_, ev::MergeSave{dir_, "out"});
  ASSERT_TRUE(body);
  handle_window_event(shell_.state, *shell_.window, platform::window_event::CloseRequested{});
  // Nothing unsaved: no question; the merge window goes, the main window says it finishes.
  EXPECT_TRUE(shell_.window->questions.empty());
  // The program has not quit yet.
  ASSERT_FALSE(shell_.toolkit.quit_code);
  EXPECT_FALSE(shell_.state.merge_window);
  EXPECT_FALSE(shell_.window->enabled);
  EXPECT_EQ(shell_.view->scripts.back(), show_finishing_script(tr("ui.finishing_before_close")));

  // Run as the program runs it: the thread lets go of the job with its body.
  std::thread(std::move(body)).join();
  // The job's done event finds no window; the end of the last writing job ends the program.
  ASSERT_TRUE(shell_.run_until_quit());
  // The program ends with exit code 0.
  EXPECT_EQ(shell_.toolkit.quit_code, 0);
  // Waits for the writing jobs after the loop, as the program does at its end.
  end_after_loop(*shell_.state.writing_jobs, nullptr);
  EXPECT_EQ(fixture::page_count(fixture::read_file(dir_ / "out.pdf")), 5);
  // No temporary file is left beside out.pdf.
  EXPECT_TRUE(testing::no_temporary_file(dir_));
}

}  // namespace
}  // namespace velno
