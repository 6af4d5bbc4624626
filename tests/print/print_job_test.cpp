// The print job with real PDFium renders over a print system of tables,
// which records every job's ticket and sheets.
#include "i18n/wording.hpp"
#include "print/print_job.hpp"

#include <gtest/gtest.h>

#include "../common/pdfium_jobs_fixture.hpp"
#include "base/base64.hpp"
#include "document_support.hpp"
#include "fake_print_system.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "print/destination_settings.hpp"
#include "print_fixtures.hpp"

namespace velno::print {
namespace {

// A page filled with one colour (components 0..255).
fixture::Page filled(float width, float height, int r, int g, int b) {
  fixture::Page page;
  page.width = width;
  page.height = height;
  page.content = std::to_string(r / 255.0) + " " + std::to_string(g / 255.0) + " " +
                 std::to_string(b / 255.0) + " rg 0 0 " + std::to_string(width) + " " +
                 std::to_string(height) + " re f";
  return page;
}

// The first pixel of a fake sheet's image as the page colour it shows.
std::uint32_t bgrx(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Pages 1..n, page k filled with grey 20 × k.
std::vector<std::uint8_t> grey_pages(int n) {
  std::vector<fixture::Page> pages;
  for (int k = 1; k <= n; ++k) pages.push_back(filled(200, 200, 20 * k, 20 * k, 20 * k));
  return fixture::make_pdf(pages);
}

// True only when a single option matches both name and value, so a "copies" option holding another
// count still gives false.
bool has_option(const print::JobTicket& ticket, std::string_view name, std::string_view value) {
  for (const auto& o : ticket.options) {
    if (o.name == name && o.value == value) return true;
  }
  return false;
}

class PrintJobTest : public ::testing::Test {
 protected:
  // Two destinations are registered: "velno-color" with the fixture's colour facts, and
  // "velno-raw" with the same facts but an emptied media list, which the "no paper" failure case
  // selects.
  void SetUp() override {
    testing::use_pinned_pdfium();
    system_.facts.emplace("velno-color", testing::colour_facts());
    DestinationFacts no_paper = testing::colour_facts("velno-raw");
    no_paper.media.clear();
    system_.facts.emplace("velno-raw", no_paper);
  }

  PrintJob job(std::vector<std::uint8_t> bytes, PrintRequest request = {}) {
    // The printer is filled in only when the request leaves it empty, so cases that name
    // "velno-mono" keep it; the title passed here is what the ticket title check expects.
    if (request.printer.empty()) request.printer = "velno-color";
    return make_print_job(request, std::move(bytes), "文書.pdf", std::nullopt, std::nullopt);
  }

  // profiles_ goes to every run, and the tests read it afterwards to see which colour or
  // black-and-white profile the job stored.
  PrintJobResult run(PrintJob j) { return run_print_job(system_, *pdfium_, std::move(j), profiles_); }

  // The first pixels of the last job's sheets, in order.
  std::vector<std::uint32_t> sheet_colours() const {
    std::vector<std::uint32_t> out;
    // Reads the last recorded job, so it needs at least one job in system_.jobs; each run adds
    // one, which lets a loop of cases read its own job here.
    for (const auto& sheet : system_.jobs.back()->sheets) out.push_back(sheet.first_pixel);
    return out;
  }

  testing::FakePrintSystem system_;
  PrintProfiles profiles_;
  std::shared_ptr<HelperJobs> pdfium_ = testing::helper_jobs();
};

TEST_F(PrintJobTest, EveryPageRenderedAt300DpiOnItsSheet) {
  const auto pdf = fixture::make_pdf({filled(595.28f, 841.89f, 255, 0, 0),
                                      filled(300, 400, 0, 255, 0), filled(612, 792, 0, 0, 255)});
  // A run that sends sheets gives an engaged value, here 1; the empty-document test shows the
  // other success, an engaged result holding nullopt.
  const PrintJobResult result = run(job(pdf));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, 1);
  ASSERT_EQ(system_.jobs.size(), 1u);
  const testing::FakeJobRecord& record = *system_.jobs[0];
  EXPECT_TRUE(record.finished);
  EXPECT_FALSE(record.cancelled);
  EXPECT_EQ(record.ticket.printer, "velno-color");
  EXPECT_EQ(record.ticket.title, "文書.pdf");
  EXPECT_TRUE(has_option(record.ticket, "copies", "1"));
  EXPECT_TRUE(has_option(record.ticket, "print-color-mode", "color"));
  EXPECT_TRUE(has_option(record.ticket, "sides", "one-sided"));
  ASSERT_TRUE(record.ticket.paper);
  EXPECT_EQ(record.ticket.paper->name, "iso_a4_210x297mm");

  ASSERT_EQ(record.sheets.size(), 3u);
  EXPECT_EQ(sheet_colours(),
            (std::vector<std::uint32_t>{bgrx(255, 0, 0), bgrx(0, 255, 0), bgrx(0, 0, 255)}));
  // Consistent with 300 dpi rounded up to whole pixels: 595.28 / 72 × 300 = 2480.33 gives 2481 and
  // 841.89 / 72 × 300 = 3507.875 gives 3508; the 300 × 400 page gives 1250 and 1666.67, so 1667.
  EXPECT_EQ(std::pair(record.sheets[0].image_width, record.sheets[0].image_height),
            std::pair(2481, 3508));
  EXPECT_EQ(std::pair(record.sheets[1].image_width, record.sheets[1].image_height),
            std::pair(1250, 1667));
  // Every sheet is the A4 paper with its quarter-inch margins.
  for (const auto& sheet : record.sheets) {
    // 210 mm / 25.4 × 72 = 595.2756 pt and 297 mm gives 841.8898 pt, the sheet in points whatever
    // the page size, so all three pages land on the same paper.
    EXPECT_NEAR(sheet.layout.width, 595.2756, 1e-3);
    EXPECT_NEAR(sheet.layout.height, 841.8898, 1e-3);
    // A quarter inch at 72 pt per inch is 18 pt from the left edge.
    EXPECT_NEAR(sheet.layout.printable.x, 18, 1e-9);
    EXPECT_NEAR(sheet.layout.printable.width, 559.32, 1e-9);
  }
  // Fit: the 300 × 400 page is as wide as the printable area.
  EXPECT_NEAR(record.sheets[1].layout.image.width, 559.32, 1e-9);

  // The colour profile now names the printer and the settings printed with.
  ASSERT_TRUE(profiles_.color);
  // Only the profile for the mode printed with is written; bw stays empty after a colour job.
  EXPECT_EQ(profiles_.color->printer_name, "velno-color");
  // The stored settings are base64 of a settings blob; decoding and reading it back shows the
  // colour mode and copy count of this job.
  const auto blob = base64_decode(profiles_.color->devmode_b64);
  ASSERT_TRUE(blob);
  const auto settings = read_devmode(*blob);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->color, kColorColor);
  EXPECT_EQ(settings->copies, 1);
  EXPECT_FALSE(profiles_.bw);
}

TEST_F(PrintJobTest, PageRangeRules) {
  const auto grey = [](std::uint32_t k) { return bgrx(20 * k, 20 * k, 20 * k); };
  // Outcomes: current page 9 of a 3-page file falls back to the last page, current page 2 prints
  // page 2, the 6-page range case prints pages 2 to 5, the 2-page range case prints only page 2,
  // and a default selection prints all pages.
  struct Case {
    int pages;
    PageSelection selection;
    std::vector<std::uint32_t> printed;
  } cases[] = {
      {3, {PageSelection::Kind::current, 9, 1, 1}, {grey(3)}},
      {3, {PageSelection::Kind::current, 2, 1, 1}, {grey(2)}},
      {6, {PageSelection::Kind::range, 1, 5, 2}, {grey(2), grey(3), grey(4), grey(5)}},
      {2, {PageSelection::Kind::range, 1, 3, 3}, {grey(2)}},
      {3, {}, {grey(1), grey(2), grey(3)}},
  };
  for (const auto& c : cases) {
    PrintRequest request;
    request.pages = c.selection;
    // Every case runs on the shared system_, so sheet_colours reads this case's job as the newest
    // one.
    ASSERT_TRUE(run(job(grey_pages(c.pages), request)));
    EXPECT_EQ(sheet_colours(), c.printed)
        << c.pages << " pages, kind " << static_cast<int>(c.selection.kind);
  }
}

// A printer that names no limit takes the copies asked; one that does
// refuses more in words, before any job starts.
TEST_F(PrintJobTest, CopiesAsAskedOrRefusedInWords) {
  // Error texts are compared in Japanese, so the language is set before any run.
  set_language("ja");
  system_.facts.emplace("velno-mono", testing::mono_facts());
  struct Case {
    const char* printer;
    std::uint16_t copies;
    const char* sent;  // none: refused
  } cases[] = {{"velno-mono", 999, "999"}, {"velno-mono", 0, "1"}, {"velno-color", 10, "10"}, {"velno-color", 11, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.copies));
    PrintRequest request;
    request.printer = c.printer;
    request.copies = c.copies;
    // The job count before the run lets a refusal be checked to have started no job.
    const std::size_t jobs = system_.jobs.size();
    const PrintJobResult result = run(job(grey_pages(1), request));
    if (c.sent == nullptr) {
      ASSERT_FALSE(result);
      EXPECT_EQ(japanese_text(result.error()), "このプリンターで印刷できる部数は10部までです（11部が指定されました）。");
      EXPECT_EQ(system_.jobs.size(), jobs);
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(has_option(system_.jobs.back()->ticket, "copies", c.sent));
  }
}

TEST_F(PrintJobTest, BlackAndWhiteDuplexCopiesLandscape) {
  PrintRequest request;
  request.mode = PrintMode::bw;
  request.duplex = DuplexMode::long_edge;
  request.copies = 2;
  request.orientation = PageOrientation::landscape;
  request.scale_mode = PrintScaleMode::actual;
  request.placement = PrintPlacement::top;
  // A landscape A4 page (841.89 × 595.28 pt) printed at actual size with top placement.
  ASSERT_TRUE(run(job(fixture::make_pdf({filled(841.89f, 595.28f, 255, 0, 0)}), request)));
  const testing::FakeJobRecord& record = *system_.jobs.back();
  EXPECT_TRUE(has_option(record.ticket, "print-color-mode", "monochrome"));
  EXPECT_TRUE(has_option(record.ticket, "sides", "two-sided-long-edge"));
  EXPECT_TRUE(has_option(record.ticket, "copies", "2"));
  ASSERT_EQ(record.sheets.size(), 1u);
  const print::SheetLayout& sheet = record.sheets[0].layout;
  // Landscape swaps the A4 sheet's width and height.
  EXPECT_NEAR(sheet.width, 841.8898, 1e-3);  // the sheet turned
  EXPECT_NEAR(sheet.height, 595.2756, 1e-3);
  // Actual size at the top: the page's own size, its top on the printable area's.
  EXPECT_NEAR(sheet.image.width, 841.92, 0.06);
  // With top placement the image starts at the printable area's top, 18 pt in.
  EXPECT_NEAR(sheet.image.y, 18, 1e-9);
  // A black-and-white job stores only the bw profile.
  ASSERT_TRUE(profiles_.bw);
  EXPECT_EQ(read_devmode(*base64_decode(profiles_.bw->devmode_b64))->color, kColorMonochrome);
  EXPECT_FALSE(profiles_.color);
}

TEST_F(PrintJobTest, AnEmptyDocumentPrintsNothingAndStoresTheProfile) {
  // A PDF with no pages: the run succeeds with nullopt and starts no job, yet the profile for the
  // chosen printer is still stored.
  const PrintJobResult result = run(job(fixture::make_pdf({})));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(system_.jobs.empty());
  ASSERT_TRUE(profiles_.color);
  EXPECT_EQ(profiles_.color->printer_name, "velno-color");
}

TEST_F(PrintJobTest, FailuresCancelTheJobAndKeepTheProfiles) {
  // The same three-page document serves every case; protected_pdf can only be opened with the
  // password "secret".
  const auto three = grey_pages(3);
  const auto protected_pdf =
      fixture::encrypt_pdf(three, "secret", "owner", fixture::Encryption::aes128);
  // Each case lists the expected Japanese error, how many jobs were started and how many sheets
  // the started job took before it failed.
  struct Case {
    const char* what;
    std::function<void(testing::FakePrintSystem&, PrintJob&)> set_up;
    std::string failure;
    std::size_t jobs;    // jobs started
    std::size_t sheets;  // sheets the job took before failing
  } cases[] = {
      {"unknown printer", [](auto&, PrintJob& j) { j.printer = "ghost"; },
       "プリンターを開けませんでした。", 0, 0},
      {"blank printer", [](auto&, PrintJob& j) { j.printer = " "; },
       "プリンターを開けませんでした。", 0, 0},
      {"settings shorter than 220 bytes", [](auto&, PrintJob& j) { j.devmode = DevMode(219, 0); },
       "プリンターの設定が不正です。", 0, 0},
      {"no paper", [](auto&, PrintJob& j) { j.printer = "velno-raw"; },
       "プリンターの用紙サイズ取得に失敗しました。", 0, 0},
      {"not a PDF",
       [](auto&, PrintJob& j) {
         // Only the four header bytes, which is not a readable PDF.
         j.bytes = {'%', 'P', 'D', 'F'};
       },
       "PDF読み込みに失敗しました: PDFではないか、ファイルが壊れています。", 0, 0},
      {"a password is needed", [&](auto&, PrintJob& j) { j.bytes = protected_pdf; },
       "PDF読み込みに失敗しました: パスワードが必要か、パスワードが違います。", 0, 0},
      {"the job cannot start",
       [](auto& s, PrintJob&) { s.job_start_failure = "Printer not accepting jobs."; },
       "印刷ジョブを開始できませんでした: "
       "予期しないエラーが発生しました（詳細はエラー出力に記録しました）。",
       0, 0},
      {"page 2 cannot be rendered", [](auto& s, PrintJob&) { s.job_failures.image_at = 1; },
       "レンダリングに失敗しました: "
       "予期しないエラーが発生しました（詳細はエラー出力に記録しました）。",
       1, 1},
      {"the print system stops taking sheets",
       [](auto& s, PrintJob&) { s.job_failures.sheet_at = 2; }, "印刷に失敗しました", 1, 2},
      {"the end is refused",
       [](auto& s, PrintJob&) {
         // Every sheet is accepted and only finishing the job fails, so all three sheets are taken
         // and the job is still cancelled.
         s.job_failures.finish = print::JobError{print::JobError::Stage::sending, "refused"};
       },
       "印刷に失敗しました", 1, 3},
  };
  for (const auto& c : cases) {
    // A fresh print system per case, with the fixture's printer facts copied in, keeps one case's
    // failure settings and jobs from reaching the next.
    testing::FakePrintSystem system;
    system.facts = system_.facts;
    PrintJob j = job(three);
    c.set_up(system, j);
    PrintProfiles profiles;
    // A bw profile is present before the run, so the check below shows that a failure neither
    // changes it nor adds a colour profile.
    profiles.bw = StoredPrintProfile{"alpha", "AAAA"};
    const PrintJobResult result = run_print_job(system, *pdfium_, std::move(j), profiles);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(japanese_text(result.error()), c.failure) << c.what;
    ASSERT_EQ(system.jobs.size(), c.jobs) << c.what;
    if (c.jobs > 0) {
      // A job that started and then failed is cancelled, not finished, and keeps the sheets sent
      // before the failure.
      EXPECT_TRUE(system.jobs[0]->cancelled) << c.what;
      EXPECT_EQ(system.jobs[0]->sheets.size(), c.sheets) << c.what;
    }
    // Aggregate order is bw first, then color.
    EXPECT_EQ(profiles, (PrintProfiles{StoredPrintProfile{"alpha", "AAAA"}, std::nullopt}))
        << c.what;
  }
}

TEST_F(PrintJobTest, AProtectedDocumentPrintsWithItsPassword) {
  const auto protected_pdf =
      fixture::encrypt_pdf(grey_pages(2), "secret", "owner", fixture::Encryption::aes256);
  PrintJob j = job(protected_pdf);
  // The user password for the aes256 document; with it both pages reach the print system.
  j.password = "secret";
  ASSERT_TRUE(run(std::move(j)));
  EXPECT_EQ(system_.jobs.back()->sheets.size(), 2u);
}

}  // namespace
}  // namespace velno::print
