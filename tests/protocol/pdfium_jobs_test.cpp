// The background jobs' PDFium calls in the page helpers, with the documents
// that make PDFium grow without bound or loop (see page_helpers_test.cpp):
// each job ends within the helpers' limits with the helper's own text, the
// page server answers an ordinary page meanwhile, and this process (standing
// for the program) is still there to see it. Recognition draws form fields
// only as far as their appearances go, so the form that spins as it is built
// is an ordinary page to it, and so it is to rotation, a document operation
// answered with the new document.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "../print/fake_print_system.hpp"
#include "../print/print_fixtures.hpp"
#include "app/protocol/page_server.hpp"
#include "document_requests/document_operations.hpp"
#include "document_requests/pdf_rotate.hpp"
#include "export/export_images.hpp"
#include "helper_client/helper_process_jobs.hpp"
#include "helper_test_base.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "ocr/pdf_ocr.hpp"
#include "print/print_job.hpp"
#include "response_text.hpp"

namespace velno {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kFixtures = VELNO_SOURCE_DIR "/tests/protocol/fixtures";
constexpr const char* kHelperProgram = VELNO_BINARY_DIR "/velnopdf-render";

const std::string kTooLong = "ページの描画に時間がかかりすぎたため中止しました。";
const std::string kTooMuchMemory = "ページの描画に必要なメモリーが多すぎるため中止しました。";
// A document operation's stops name it.
const std::string kRotationTooLong = "ページの回転に時間がかかりすぎたため中止しました。";
const std::string kRotationTooMuchMemory = "ページの回転に必要なメモリーが多すぎるため中止しました。";

// A job as the program runs it: its failure text, or "" for a success.
struct Job {
  const char* name;
  std::function<std::string(HelperJobs&, const Bytes&, const fs::path& dir)> run;
  bool builds_forms = true;  // draws interactive form fields
  const std::string& too_long = kTooLong;
  const std::string& too_much_memory = kTooMuchMemory;
};

std::string export_job(HelperJobs& pdfium, const Bytes& pdf, const fs::path& dir) {
  static int folders = 0;
  ExportImagesRequest request;
  request.png = true;
  request.dpi = 72;
  request.base_dir = dir;
  request.folder_name = "export" + std::to_string(++folders);
  auto exported = export_page_images(pdfium, pdf, std::nullopt, request, ExportProgress{});
  return exported ? "" : japanese_text(exported.error().message);
}

std::string print_job(HelperJobs& pdfium, const Bytes& pdf, const fs::path&) {
  testing::FakePrintSystem system;
  system.facts.emplace("velno-color", testing::colour_facts());
  PrintRequest request;
  request.printer = "velno-color";
  print::PrintProfiles profiles;
  auto printed = print::run_print_job(system, pdfium,
                                      print::make_print_job(request, pdf, "job.pdf", std::nullopt, std::nullopt),
                                      profiles);
  if (!printed) {
    // Nothing of a failed job prints.
    if (system.jobs.empty() || !system.jobs.back()->cancelled) return "a failed job was not cancelled";
    return japanese_text(printed.error());
  }
  return "";
}

// An engine that reads one word on every page: the job's PDFium calls are
// what is tried here.
struct OneWord final : platform::TextRecognizer {
  std::expected<std::vector<OcrLine>, platform::RecognizeFailure> recognize(std::span<const std::uint8_t>,
                                                                            std::uint32_t, std::uint32_t) override {
    return std::vector<OcrLine>{{{{"word", 20, 20, 60, 20}}, 20, 40, 80, 40, 20}};
  }
};

std::string recognition_job(HelperJobs& pdfium, const Bytes& pdf, const fs::path&) {
  auto recognised = run_ocr(pdfium, pdf, OcrOptions{}, nullptr,
                            [](std::string_view) -> std::expected<OcrEngine, Message> {
                              return std::make_unique<OneWord>();
                            });
  return recognised ? "" : japanese_text(recognised.error());
}

// Every page turned a quarter, as "rotate all pages" does; the new document
// must have them turned.
std::string rotation_job(HelperJobs& pdfium, const Bytes& pdf, const fs::path&) {
  auto rotated = rotate_pdf(pdfium, pdf, std::nullopt, ChosenPages{true, {}}, 90);
  if (!rotated) return japanese_text(rotated.error());
  const std::string text(rotated->begin(), rotated->end());
  return text.find("/Rotate 90") != std::string::npos ? "" : "the new document has no turned page";
}

const Job kJobs[] = {
    {"export", export_job},
    {"print", print_job},
    {"recognition", recognition_job, false},
    {"rotation", rotation_job, false, kRotationTooLong, kRotationTooMuchMemory},
};

class PdfiumJobsInHelpers : public testing::HelperTestBase {
 protected:
  PdfiumJobsInHelpers() : HelperTestBase("pdfium-jobs") {}

  static HelperProcessJobs job_helpers(std::chrono::milliseconds time, std::uint64_t memory) {
    PageHelperSetup setup{kHelperProgram, memory, time, 1};
    setup.start_at_once = false;
    return HelperProcessJobs(std::make_shared<PageHelpers>(std::move(setup)));
  }

  // The page server's answer for an ordinary page.
  std::future<Response> ask_ordinary_page(PageServer& server) {
    auto promise = std::make_shared<std::promise<Response>>();
    std::future<Response> answer = promise->get_future();
    server.handle(request_from_uri("GET", "velno://localhost/pdfium/page.png?page=1&w=200&h=260"),
                  [promise](Response response) { promise->set_value(std::move(response)); });
    return answer;
  }
};

TEST_F(PdfiumJobsInHelpers, BadPagesEndTheJobsWithTheHelpersTexts) {
  // Limits smaller than the program's, so that the test is quick: one pool
  // stops pages by time, the other by memory (with time to spare for it).
  constexpr auto kTime = 2000ms;
  HelperProcessJobs by_time = job_helpers(kTime, kHelperMemoryLimit);
  HelperProcessJobs by_memory = job_helpers(60s, std::uint64_t{512} << 20);
  auto page_state = std::make_shared<DocumentState>();
  page_state->path = ordinary_;
  PageServer page_server(page_state, std::make_shared<PageHelpers>(PageHelperSetup{kHelperProgram}));

  struct Fixture {
    const char* name;
    bool timed;  // stopped by time, else by memory
  };
  for (const Job& job : kJobs) {
    for (const Fixture& bad : {Fixture{"self_drawing_form.pdf", false}, Fixture{"spinning_form.pdf", true}}) {
      SCOPED_TRACE(std::string(job.name) + " of " + bad.name);
      const bool timed = bad.timed;
      const bool stopped = !timed || job.builds_forms;
      HelperProcessJobs& pool = timed ? by_time : by_memory;
      const Bytes pdf = fixture::read_file(kFixtures / bad.name);
      const auto asked = std::chrono::steady_clock::now();
      std::future<std::string> failed =
          std::async(std::launch::async, [&] { return job.run(pool, pdf, dir_); });

      std::future<Response> page = ask_ordinary_page(page_server);
      ASSERT_EQ(page.wait_for(10s), std::future_status::ready) << "no answer for an ordinary page";
      const Response answer = page.get();
      EXPECT_EQ(answer.status, 200) << testing::body_text(answer);
      if (timed && stopped) {
        EXPECT_NE(failed.wait_for(0ms), std::future_status::ready) << "the page waited for the job";
      }

      ASSERT_EQ(failed.wait_until(asked + (timed ? kTime + 8s : 60s)), std::future_status::ready)
          << "the job did not end within the limits";
      EXPECT_EQ(failed.get(), !stopped ? "" : timed ? job.too_long : job.too_much_memory);
      if (timed && stopped) {
        EXPECT_GE(std::chrono::steady_clock::now() - asked, kTime);
      }
    }
  }
  // The helpers that were ended have been replaced: an ordinary document goes through.
  const Bytes ordinary = fixture::make_pdf({{200, 200, 0, "1 0 0 rg 0 0 100 100 re f"}});
  for (const Job& job : kJobs) {
    EXPECT_EQ(job.run(by_time, ordinary, dir_), "") << job.name;
    EXPECT_EQ(job.run(by_memory, ordinary, dir_), "") << job.name;
  }
}

// A document operation's time limit grows with the document's page count:
// here 2 s and 100 ms a page, so turning 10 pages, the last of which grows
// without bound, is stopped only after 3 s, with the helper's text. The
// ordinary rotations beside it turn 200 blank pages, whose limit (22 s) is
// far from what they need however busy the machine is. The memory limit is
// far off (the page grows under 1 GB a second).
TEST_F(PdfiumJobsInHelpers, ADocumentOperationsTimeLimitGrowsWithItsPages) {
  constexpr auto kTime = 2s;
  constexpr auto kForTen = kTime + kTime / 20 * 10;
  HelperProcessJobs pool = job_helpers(kTime, std::uint64_t{8} << 30);
  const Bytes ordinary = fixture::make_blank_pdf(200);
  // The helper is running before the time counts.
  ASSERT_EQ(rotation_job(pool, ordinary, dir_), "");
  const Bytes ten =
      fixture::join_pdfs({fixture::make_blank_pdf(9), fixture::read_file(kFixtures / "self_drawing_form.pdf")});
  const auto asked = std::chrono::steady_clock::now();
  std::future<std::string> failed = std::async(std::launch::async, [&] { return rotation_job(pool, ten, dir_); });
  ASSERT_EQ(failed.wait_until(asked + kForTen + 8s), std::future_status::ready)
      << "the operation did not end within its limit";
  EXPECT_EQ(failed.get(), kRotationTooLong);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, kForTen);
  EXPECT_EQ(rotation_job(pool, ordinary, dir_), "") << "the helper was not replaced";
}

// A document operation's memory limit grows with its documents, up to what
// the machine has. The page limit here is 160 MB and the operation's stack
// 16 MB, so that the document can be larger than the page limit without
// being large: turning every page of a 170 MB document needs a few times its
// bytes and goes through; with the machine said to have no more than the
// page limit, the same rotation is stopped with the text that names it.
TEST_F(PdfiumJobsInHelpers, ADocumentOperationsMemoryGrowsWithItsDocuments) {
  constexpr std::uint64_t kPageLimit = std::uint64_t{160} << 20;
  const Bytes large = fixture::large_image_pdf(20, 8'500'000);
  ASSERT_GT(large.size(), kPageLimit);
  const auto pool = [](std::optional<std::uint64_t> available) {
    PageHelperSetup setup{kHelperProgram, kPageLimit, 60s, 1};
    setup.start_at_once = false;
    setup.operation_stack = std::uint64_t{16} << 20;
    setup.available_memory = [available] { return available; };
    return HelperProcessJobs(std::make_shared<PageHelpers>(std::move(setup)));
  };
#if !defined(__SANITIZE_ADDRESS__)
  // (The sanitizers' own memory makes the room left here too small.)
  HelperProcessJobs roomy = pool(std::nullopt);
  EXPECT_EQ(rotation_job(roomy, large, dir_), "");
#endif
  HelperProcessJobs cramped = pool(kPageLimit);
  EXPECT_EQ(rotation_job(cramped, large, dir_), kRotationTooMuchMemory);
  EXPECT_EQ(rotation_job(cramped, fixture::make_blank_pdf(2), dir_), "") << "the helper was not replaced";
}

// A copy that follows a long chain of references takes one stack frame a
// link. On the operation's own large stack the insertion completes; with a
// thread's usual stack (8 MB) the helper ends, the insertion fails with the
// text that names it, this process goes on, and the next insertion works.
TEST_F(PdfiumJobsInHelpers, DeepRecursionCompletesOnTheOperationsLargeStack) {
  const Bytes base = fixture::make_blank_pdf(2);
  const Bytes chain = fixture::object_chain_page(200'000);
  const auto insert = [&](HelperJobs& pool, const Bytes& inserted) -> std::string {
    auto result = insert_document_pages(pool, base, std::nullopt, inserted, InsertAt::after_last, 1);
    if (!result) return japanese_text(result.error());
    return result->current_page == 1 ? "" : "the current page moved";
  };
  HelperProcessJobs large = job_helpers(60s, kHelperMemoryLimit);
  EXPECT_EQ(insert(large, chain), "");
  PageHelperSetup setup{kHelperProgram, kHelperMemoryLimit, 60s, 1};
  setup.start_at_once = false;
  setup.operation_stack = std::uint64_t{8} << 20;
  HelperProcessJobs usual(std::make_shared<PageHelpers>(std::move(setup)));
  EXPECT_EQ(insert(usual, chain), "ファイルの挿入中にヘルパープロセスが異常終了しました。");
  EXPECT_EQ(insert(usual, fixture::make_blank_pdf(1)), "");
}

}  // namespace
}  // namespace velno
