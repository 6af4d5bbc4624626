// The page helper processes with documents that make PDFium loop or grow
// without bound: every such request is answered 500 within the limits while
// requests for ordinary documents made meanwhile are answered, and the helper
// that failed is replaced for the next request.
//
// The reproducers (tests/protocol/fixtures):
// - self_drawing_form.pdf: the page draws a form XObject that draws itself
//   twice (/X1 Do /X1 Do); FPDF_LoadPage grows until memory runs out.
// - spinning_form.pdf: an interactive form whose field tree is a chain of 15
//   fields, each with four kids that are all the next field; building the
//   form's page view visits 4^15 fields, minutes of work for one image.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "app/open_document.hpp"
#include "app/protocol/page_server.hpp"
#include "app/protocol/sealed_document.hpp"
#include "helper_client/helper_process_jobs.hpp"
#include "helper_client/page_helpers.hpp"
#include "helper_test_base.hpp"
#include "i18n/i18n.hpp"
#include "platform/regular_file.hpp"
#include "response_text.hpp"

namespace velno {
namespace {

using namespace std::chrono_literals;
using testing::body_text;

const std::filesystem::path kFixtures = VELNO_SOURCE_DIR "/tests/protocol/fixtures";
constexpr const char* kHelperProgram = VELNO_BINARY_DIR "/velnopdf-render";

const std::string kTooLongJa = "ページの描画に時間がかかりすぎたため中止しました。";
const std::string kTooLongEn = "Rendering the page took too long and was stopped.";
const std::string kTooMuchMemoryJa = "ページの描画に必要なメモリーが多すぎるため中止しました。";
const std::string kTooMuchMemoryEn = "Rendering the page needed too much memory and was stopped.";
const std::string kCrashedJa = "ページの描画処理が異常終了しました。";

// A request in flight: when it was made, and when its answer came.
struct Pending {
  using Clock = std::chrono::steady_clock;
  std::future<Response> answer;
  std::shared_ptr<std::atomic<Clock::rep>> answered_at = std::make_shared<std::atomic<Clock::rep>>(0);
  Clock::time_point asked = Clock::now();

  bool answered_within(std::chrono::milliseconds limit) {
    return answer.wait_until(asked + limit) == std::future_status::ready;
  }
  // From the request to its answer (once answered).
  std::chrono::milliseconds took() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::time_point(Clock::duration(answered_at->load())) - asked);
  }
};

// One document and the page server of the browser over it.
struct Document {
  SharedDocumentState state = std::make_shared<DocumentState>();
  std::unique_ptr<PageServer> server;

  Document(std::shared_ptr<PageHelpers> helpers, std::optional<std::filesystem::path> path)
      : server(std::make_unique<PageServer>(state, std::move(helpers))) {
    state->path = std::move(path);
  }

  Pending ask(const std::string& path_and_query) {
    auto promise = std::make_shared<std::promise<Response>>();
    Pending pending{promise->get_future()};
    server->handle(request_from_uri("GET", "velno://localhost" + path_and_query),
                   [promise, at = pending.answered_at](Response response) {
                     at->store(Pending::Clock::now().time_since_epoch().count());
                     promise->set_value(std::move(response));
                   });
    return pending;
  }
};

// The helper processes this test process has started.
std::vector<pid_t> helper_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(velnopdf-render)") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && state != 'Z') found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

class PageHelpersTest : public testing::HelperTestBase {
 protected:
  PageHelpersTest() : HelperTestBase("helpers") {}

  static std::shared_ptr<PageHelpers> helpers(std::chrono::milliseconds time, std::uint64_t memory,
                                              std::size_t count = kMaxPageHelpers) {
    return std::make_shared<PageHelpers>(PageHelperSetup{kHelperProgram, memory, time, count});
  }

  // An ordinary page, answered; when its answer came.
  Pending::Clock::time_point expect_ordinary_page_answered(const std::shared_ptr<PageHelpers>& pool) {
    Document ordinary(pool, ordinary_);
    Pending page = ordinary.ask("/pdfium/page.png?page=1&w=200&h=260");
    EXPECT_TRUE(page.answered_within(10s)) << "no answer for an ordinary page";
    if (!page.answered_within(0ms)) return Pending::Clock::time_point::max();
    const Response response = page.answer.get();
    EXPECT_EQ(response.status, 200) << body_text(response);
    EXPECT_EQ(response.header("content-type"), "image/png");
    return page.asked + page.took();
  }
};

TEST_F(PageHelpersTest, BadDocumentsAreStoppedWhileOthersAreAnswered) {
  // Limits smaller than the program's, so that the test is quick: one pool
  // stops pages by time, the other by memory (with time to spare for it).
  constexpr auto kTime = 2000ms;
  const auto by_time = helpers(kTime, kHelperMemoryLimit);
  const auto by_memory = helpers(60s, std::uint64_t{512} << 20);
  struct Case {
    const char* fixture;
    std::string route;
    const char* language;
    const std::string& text;
  };
  const Case cases[] = {
      {"self_drawing_form.pdf", "/pdfium/page.json?page=1", "ja", kTooMuchMemoryJa},
      {"self_drawing_form.pdf", "/pdfium/page.png?page=1&w=100&h=100", "en", kTooMuchMemoryEn},
      {"self_drawing_form.pdf", "/pdfium/page.fit.png?page=1&vw=800&vh=600", "ja", kTooMuchMemoryJa},
      {"spinning_form.pdf", "/pdfium/page.png?page=1&w=100&h=100", "ja", kTooLongJa},
      {"spinning_form.pdf", "/pdfium/page.fit.png?page=1&vw=800&vh=600", "en", kTooLongEn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.route);
    ASSERT_TRUE(set_language(c.language));
    const bool timed = &c.text == &kTooLongJa || &c.text == &kTooLongEn;
    const auto& pool = timed ? by_time : by_memory;
    Document bad(pool, kFixtures / c.fixture);
    Pending stopped = bad.ask(c.route);
    const auto ordinary_answered = expect_ordinary_page_answered(pool);
    ASSERT_TRUE(stopped.answered_within(timed ? kTime + 8s : 60s)) << "no answer within the limits";
    if (timed) {
      EXPECT_GE(stopped.took(), kTime);
      EXPECT_LT(ordinary_answered, stopped.asked + stopped.took()) << "the ordinary page waited for the bad one";
    }
    const Response response = stopped.answer.get();
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(body_text(response), c.text);
    // The helper that was ended has been replaced.
    expect_ordinary_page_answered(pool);
  }
  // Where they do not reach PDFium's bad paths, both documents are served.
  ASSERT_TRUE(set_language("ja"));
  for (const char* name : {"self_drawing_form.pdf", "spinning_form.pdf"}) {
    Document document(by_time, kFixtures / name);
    Pending count = document.ask("/pdfium/doc.json");
    ASSERT_TRUE(count.answered_within(10s));
    EXPECT_EQ(body_text(count.answer.get()), "{\"total_pages\":1}") << name;
  }
  Document spinning(by_time, kFixtures / "spinning_form.pdf");
  Pending info = spinning.ask("/pdfium/page.json?page=1");
  ASSERT_TRUE(info.answered_within(10s));
  EXPECT_EQ(info.answer.get().status, 200);
}

// The program's own limits: the spinning page gives up after about 20 s, and
// every helper runs with the address-space limit (how fast a page grows
// towards it depends on how busy the machine is, so reaching it is shown with
// a smaller limit above). Under the sanitizers the limit is on resident
// memory, watched by the helper itself (see render_helper.hpp).
TEST_F(PageHelpersTest, TheProgramsLimits) {
  const auto pool = std::make_shared<PageHelpers>(PageHelperSetup{kHelperProgram});
  Document spinning(pool, kFixtures / "spinning_form.pdf");
  Pending slow = spinning.ask("/pdfium/page.fit.png?page=1&vw=800&vh=600");
  ASSERT_FALSE(slow.answered_within(500ms));
#if !defined(__SANITIZE_ADDRESS__)
  const std::vector<pid_t> running = helper_processes();
  ASSERT_FALSE(running.empty());
  for (const pid_t pid : running) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line) && !line.starts_with("Max address space")) {
    }
    std::istringstream fields(line.substr(std::string_view("Max address space").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, std::to_string(kHelperMemoryLimit)) << line;
    EXPECT_EQ(hard, std::to_string(kHelperMemoryLimit)) << line;
  }
#endif
  EXPECT_FALSE(slow.answered_within(kHelperTimeLimit - 1s)) << "the time limit is shorter than the program's";
  ASSERT_TRUE(slow.answered_within(kHelperTimeLimit + 8s)) << "the time limit did not stop the page";
  EXPECT_EQ(body_text(slow.answer.get()), kTooLongJa);
}

// The largest images any request can ask for stay far within the limits.
TEST_F(PageHelpersTest, ThePixelBudgetFitsTheLimits) {
  const auto pool = std::make_shared<PageHelpers>(PageHelperSetup{kHelperProgram});
  Document document(pool, ordinary_);
  for (const char* route : {"/pdfium/page.png?page=1&w=8000&h=5000",
                            "/pdfium/page.fit.png?page=1&vw=100000&vh=100000&zoom=6&dpr=4"}) {
    Pending page = document.ask(route);
    ASSERT_TRUE(page.answered_within(kHelperTimeLimit)) << route;
    const Response response = page.answer.get();
    EXPECT_EQ(response.status, 200) << route << ": " << body_text(response);
    EXPECT_EQ(response.header("content-type"), "image/png") << route;
  }
}

TEST_F(PageHelpersTest, AHelperEndedFromOutside) {
  const auto pool = helpers(60s, kHelperMemoryLimit, 1);
  Document spinning(pool, kFixtures / "spinning_form.pdf");
  struct Case {
    int signal;
    const std::string& text;
  };
  // A fatal signal is a crash; SIGKILL from anyone but the page server is
  // the system ending a helper that took too much memory.
  for (const Case& c : {Case{SIGSEGV, kCrashedJa}, Case{SIGKILL, kTooMuchMemoryJa}}) {
    SCOPED_TRACE(c.signal);
    Pending page = spinning.ask("/pdfium/page.png?page=1&w=100&h=100");
    ASSERT_FALSE(page.answered_within(500ms));
    const std::vector<pid_t> running = helper_processes();
    ASSERT_EQ(running.size(), 1u);
    ::kill(running.front(), c.signal);
    ASSERT_TRUE(page.answered_within(10s));
    const Response response = page.answer.get();
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(body_text(response), c.text);
    expect_ordinary_page_answered(pool);
  }
}

TEST_F(PageHelpersTest, StoppingAnswersEveryJob) {
  auto pool = helpers(60s, kHelperMemoryLimit, 1);
  Document spinning(pool, kFixtures / "spinning_form.pdf");
  Pending busy = spinning.ask("/pdfium/page.png?page=1&w=100&h=100");
  Pending waiting = spinning.ask("/pdfium/page.png?page=1&w=100&h=100");
  ASSERT_FALSE(busy.answered_within(300ms));
  std::weak_ptr<PageHelpers> gone = pool;
  pool.reset();
  spinning.server.reset();  // the last owner of the helpers
  ASSERT_TRUE(gone.expired());
  ASSERT_TRUE(busy.answered_within(5s));
  ASSERT_TRUE(waiting.answered_within(5s));
  EXPECT_EQ(busy.answer.get().status, 500);
  EXPECT_EQ(waiting.answer.get().status, 500);
  EXPECT_TRUE(helper_processes().empty());
}

// A pool left to its first job starts no helper until asked to start its
// first one ahead of that job: then exactly one, however often asked, which
// serves the job (no second one is started for it).
TEST_F(PageHelpersTest, TheFirstHelperStartedAheadOfItsJob) {
  PageHelperSetup setup{kHelperProgram, kHelperMemoryLimit, 60s, 2};
  setup.start_at_once = false;
  const auto pool = std::make_shared<PageHelpers>(std::move(setup));
  EXPECT_TRUE(helper_processes().empty());
  pool->start_first_helper();
  pool->start_first_helper();
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (helper_processes().empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(helper_processes().size(), 1u) << "the first helper did not start before its job";
  expect_ordinary_page_answered(pool);
  EXPECT_EQ(helper_processes().size(), 1u);
}

TEST_F(PageHelpersTest, AMissingHelperProgram) {
  const auto pool =
      std::make_shared<PageHelpers>(PageHelperSetup{dir_ / "no-such-helper", kHelperMemoryLimit, 2s, 1});
  Document document(pool, ordinary_);
  Pending count = document.ask("/pdfium/doc.json");
  ASSERT_TRUE(count.answered_within(5s));
  const Response response = count.answer.get();
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_text(response), "PDFiumのロードに失敗しました: ページを描画する補助プログラムを起動できませんでした。");
}

TEST_F(PageHelpersTest, EveryRequestReadsTheCurrentDocument) {
  const auto pool = helpers(10s, kHelperMemoryLimit);
  Document document(pool, ordinary_);
  const auto count = [&] {
    Pending pending = document.ask("/pdfium/doc.json");
    if (!pending.answered_within(10s)) return std::string("no answer");
    return body_text(pending.answer.get());
  };
  EXPECT_EQ(count(), "{\"total_pages\":1}");
  // The file changed on disk is read anew, also when the helper has kept the
  // document open since the last request: written again in place, or another
  // file of the same size renamed into its place, as saves do.
  fixture::write_file(ordinary_, fixture::make_blank_pdf(3));
  EXPECT_EQ(count(), "{\"total_pages\":3}");
  const auto width = [&] {
    Pending pending = document.ask("/pdfium/page.json?page=1");
    if (!pending.answered_within(10s)) return std::string("no answer");
    const std::string info = body_text(pending.answer.get());
    const std::size_t at = info.find("\"width_pt\":");
    return at == std::string::npos ? info : info.substr(at);
  };
  const std::vector<std::uint8_t> wide = fixture::make_pdf({{700, 792, 0, ""}});
  const std::vector<std::uint8_t> narrow = fixture::make_pdf({{600, 792, 0, ""}});
  ASSERT_EQ(wide.size(), narrow.size());
  fixture::write_file(ordinary_, wide);
  EXPECT_EQ(width(), "\"width_pt\":700.0}");
  fixture::write_file(dir_ / "next.pdf", narrow);
  std::filesystem::rename(dir_ / "next.pdf", ordinary_);
  EXPECT_EQ(width(), "\"width_pt\":600.0}");
  fixture::write_file(ordinary_, fixture::make_blank_pdf(3));
  EXPECT_EQ(count(), "{\"total_pages\":3}");
  // Held bytes win over the file, in each version.
  document.state->bytes = fixture::make_blank_pdf(5);
  EXPECT_EQ(count(), "{\"total_pages\":5}");
  document.state->bytes = fixture::make_blank_pdf(2);
  EXPECT_EQ(count(), "{\"total_pages\":2}");
  document.state->bytes.reset();
  EXPECT_EQ(count(), "{\"total_pages\":3}");

  // A FIFO, a folder or a device is refused by the helper without a read
  // that could wait.
  const std::filesystem::path fifo = dir_ / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder.pdf");
  for (const std::filesystem::path& path : {fifo, dir_ / "folder.pdf", std::filesystem::path("/dev/zero")}) {
    document.state->path = path;
    EXPECT_EQ(count(), "PDF読み込みに失敗しました: 通常のファイルではありません。") << path;
  }
}

// The document opened from a file is that file only: replaced by another (of
// the same or another page count), written again, truncated or deleted
// between two requests, it is answered with neither the new file nor the
// helper's copy of the old one, and the native side is told with the
// document's change count. Opened again, the new file is answered.
TEST_F(PageHelpersTest, AFileChangedOnDiskIsNotAnsweredAsTheDocument) {
  const auto pool = helpers(10s, kHelperMemoryLimit, 1);
  auto state = std::make_shared<DocumentState>();
  std::vector<std::uint64_t> told;
  std::mutex told_mutex;
  PageServer server(state, pool, [&](std::uint64_t edits) {
    const std::lock_guard lock(told_mutex);
    told.push_back(edits);
  });
  const auto ask = [&](const std::string& path_and_query) {
    std::promise<Response> answer;
    auto answered = answer.get_future();
    server.handle(request_from_uri("GET", "velno://localhost" + path_and_query),
                  [&answer](Response response) { answer.set_value(std::move(response)); });
    if (answered.wait_for(10s) != std::future_status::ready) return std::string("no answer");
    const Response response = answered.get();
    return std::to_string(response.status) + " " + body_text(response);
  };
  const auto open = [&] {
    const std::lock_guard lock(state->mutex);
    state->path = ordinary_;
    state->file_identity = platform::regular_file_identity(ordinary_);
    ++state->edits;
  };
  const std::vector<std::uint8_t> one_page = fixture::make_blank_pdf(1);
  const std::vector<std::uint8_t> renamed_in = fixture::make_pdf({{500, 500, 0, ""}});
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* answer;
    const char* reopened;  // the count answered once opened again
  };
  const std::vector<Case> cases = {
      {"written again with more pages", [&] { fixture::write_file(ordinary_, fixture::make_blank_pdf(5)); },
       R"(409 {"error":"file_changed"})", R"(200 {"total_pages":5})"},
      {"another of as many pages renamed in",
       [&] {
         fixture::write_file(dir_ / "next.pdf", renamed_in);
         std::filesystem::rename(dir_ / "next.pdf", ordinary_);
       },
       R"(409 {"error":"file_changed"})", R"(200 {"total_pages":1})"},
      {"truncated", [&] { std::filesystem::resize_file(ordinary_, 0); }, R"(409 {"error":"file_changed"})",
       nullptr},
      {"deleted", [&] { std::filesystem::remove(ordinary_); }, R"(410 {"error":"file_gone"})", nullptr},
  };
  for (const Case& c : cases) {
    fixture::write_file(ordinary_, one_page);
    open();
    ASSERT_EQ(ask("/pdfium/doc.json"), R"(200 {"total_pages":1})") << c.what;
    // The helper keeps the document open now; the file changes under it.
    ASSERT_EQ(ask("/pdfium/page.png?page=1&w=200&h=260").substr(0, 3), "200") << c.what;
    told.clear();
    c.change();
    for (const char* route : {"/pdfium/doc.json", "/pdfium/page.json?page=1", "/pdfium/page.png?page=1&w=20&h=26",
                              "/pdf"}) {
      EXPECT_EQ(ask(route), c.answer) << c.what << ", " << route;
    }
    EXPECT_EQ(told, std::vector<std::uint64_t>(4, state->edits)) << c.what;
    if (c.reopened == nullptr) continue;
    open();
    EXPECT_EQ(ask("/pdfium/doc.json"), c.reopened) << c.what;
  }
  // The document's bytes in memory are the document, whatever became of its file.
  state->bytes = fixture::make_blank_pdf(2);
  told.clear();
  EXPECT_EQ(ask("/pdfium/doc.json"), R"(200 {"total_pages":2})");
  EXPECT_EQ(ask("/pdf").substr(0, 3), "200");
  EXPECT_TRUE(told.empty());
}

// A password mark belongs to its document: after a protected file whose
// prompt was cancelled, a damaged file without protection opened in the same
// helper is told as damaged, as it is without the protected file before it.
TEST_F(PageHelpersTest, APasswordMarkStaysWithItsDocument) {
  const std::filesystem::path locked = dir_ / "locked.pdf";
  const std::filesystem::path damaged = dir_ / "damaged.pdf";
  fixture::write_file(locked, fixture::encrypt_pdf(fixture::make_blank_pdf(1), "pw", "owner",
                                                   fixture::Encryption::aes256));
  fixture::write_file(damaged, bytes_of("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R"));
  const auto answers = [&](const std::vector<std::filesystem::path>& opened) {
    auto state = std::make_shared<DocumentState>();
    PageServer server(state, helpers(10s, kHelperMemoryLimit, 1));
    std::vector<std::string> said;
    for (const std::filesystem::path& path : opened) {
      {
        const std::lock_guard lock(state->mutex);
        begin_document_open(*state, path.filename().string(), path);
      }
      std::promise<Response> answer;
      auto answered = answer.get_future();
      server.handle(request_from_uri("GET", "velno://localhost/pdfium/page.fit.png?page=1&vw=100&vh=100&zoom=1&dpr=1"),
                    [&answer](Response response) { answer.set_value(std::move(response)); });
      if (answered.wait_for(10s) != std::future_status::ready) return std::vector<std::string>{"no answer"};
      const Response response = answered.get();
      said.push_back(std::to_string(response.status) + " " +
                     (response.status == 200 ? std::string("image") : body_text(response)));
    }
    return said;
  };
  const std::vector<std::string> alone = answers({damaged});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].substr(0, 4), "500 ") << alone[0];
  const std::vector<std::string> after = answers({locked, ordinary_, damaged});
  EXPECT_EQ(after, (std::vector<std::string>{"401 password required", "200 image", alone[0]}));
}

// A helper keeps the page server's document open from one page to the next;
// other PDFium work the same helper is given meanwhile still runs (PDFium is
// loaded once in a process at a time), and the pages come after it as before.
TEST_F(PageHelpersTest, PdfiumCallsBetweenPagesOfOneHelper) {
  const auto pool = helpers(20s, kHelperMemoryLimit, 1);
  HelperProcessJobs jobs(pool);
  Document document(pool, ordinary_);
  auto sealed = seal_job_document(fixture::make_blank_pdf(4));
  ASSERT_TRUE(sealed) << sealed.error();
  for (int round = 0; round < 2; ++round) {
    Pending page = document.ask("/pdfium/page.png?page=1&w=200&h=260");
    ASSERT_TRUE(page.answered_within(20s)) << "round " << round;
    EXPECT_EQ(page.answer.get().status, 200);
    auto count = std::async(std::launch::async, [&] { return jobs.page_count(*sealed); });
    ASSERT_EQ(count.wait_for(20s), std::future_status::ready) << "the call waits for the kept document";
    auto pages = count.get();
    ASSERT_TRUE(pages) << pages.error().message;
    EXPECT_EQ(*pages, 4);
  }
}

TEST(SealedDocumentBytes, OneFilePerVersion) {
  SealedDocumentBytes sealed;
  const std::vector<std::uint8_t> first{'%', 'P', 'D', 'F', '1'};
  const std::vector<std::uint8_t> second{'%', 'P', 'D', 'F', '2'};
  auto a = sealed.file_for(first);
  ASSERT_TRUE(a) << a.error();
  auto again = sealed.file_for(std::vector<std::uint8_t>(first));
  ASSERT_TRUE(again);
  EXPECT_EQ(a->get(), again->get());
  auto b = sealed.file_for(second);
  ASSERT_TRUE(b);
  EXPECT_NE(a->get(), b->get());
  // A job still holding the old version reads it unchanged.
  EXPECT_TRUE(std::ranges::equal((*a)->bytes(), first));
  EXPECT_TRUE(std::ranges::equal((*b)->bytes(), second));
  auto empty = sealed.file_for({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)->bytes().empty());
}

}  // namespace
}  // namespace velno
