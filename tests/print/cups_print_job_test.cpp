// Print jobs on the private CUPS server with real PDFium renders. The queue
// velno-test-jobs (the colour test printer: A4 by default, 600 dpi, margins
// of a quarter inch) passes each job's PDF through to its output file, which
// is checked with pdfinfo and pdftoppm; what CUPS kept of each job is read
// back over IPP. The queue velno-test-defaults is the same printer with
// CUPS's pdftopdf before the output and defaults that would change every
// sheet.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "i18n/wording.hpp"
#include "../common/pdfium_jobs_fixture.hpp"
#include "cups_fixture.hpp"
#include "cups_jobs.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "pdf_fixture.hpp"
#include "platform/cups_print_job.hpp"
#include "platform/cups_print_system.hpp"
#include "print/print_job.hpp"

namespace velno::print {
namespace {

constexpr const char* kQueue = "velno-test-jobs";
constexpr const char* kRejecting = "velno-test-rejecting";
// Landscape, scaled to fit and two pages a sheet unless a job says otherwise.
constexpr const char* kDefaults = "velno-test-defaults";

fixture::Page filled(float width, float height, const char* colour = "1 0 0") {
  fixture::Page page;
  page.width = width;
  page.height = height;
  page.content = std::string(colour) + " rg 0 0 " + std::to_string(width) + " " +
                 std::to_string(height) + " re f";
  return page;
}

// A box in points, from the sheet's top-left corner.
struct Box {
  double left, top, right, bottom;
};

// Device pixels of the test printer (600 dpi) to points.
double pt(double pixels) { return pixels * 72.0 / 600.0; }

// The ink of an A4 page fitted on the test printer's A4: rendered 2481 × 3508
// at 300 dpi, fitted into the 4661 × 6716 printable area: as wide as it,
// 3508 × 4661 / 2481 = 6590 high, centred 63 down.
Box fitted_a4() {
  const double height = std::round(3508.0 * 4661.0 / 2481.0);
  const double top = std::trunc((6716 - height) / 2);
  return {pt(150), pt(150 + top), pt(150 + 4661), pt(150 + top + height)};
}

class CupsPrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    VELNO_REQUIRE_CUPS();
    testing::use_pinned_pdfium();
    dir_ = fixture::make_temp_dir("cups-print-job");
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  PrintJob job(const std::vector<fixture::Page>& pages, PrintRequest request = {},
               std::string printer = kQueue) {
    request.printer = std::move(printer);
    return make_print_job(request, fixture::make_pdf(pages), "job.pdf", std::nullopt, std::nullopt);
  }

  // Runs the job on a fresh, empty output file of its queue and waits for
  // CUPS to finish it.
  PrintJobResult print(PrintJob j) {
    std::filesystem::resize_file(output(j.printer), 0);
    PrintJobResult result = run_print_job(cups_, *pdfium_, std::move(j), profiles_);
    if (result && *result) {
      EXPECT_EQ(testing::wait_for_job_end(**result), 9) << "job " << **result;
    }
    return result;
  }

  std::filesystem::path output(std::string_view queue = kQueue) const { return testing::cups_output_file(queue); }

  // The ink on an output page, against the box expected, within a pixel.
  void expect_box(int page, Box expected, std::string_view queue = kQueue) {
    const testing::InkBox ink = testing::ink_box(
        testing::render_at_72_dpi(output(queue), page, dir_ / ("page" + std::to_string(page))));
    EXPECT_NEAR(ink.left, expected.left, 1.0) << "page " << page;
    EXPECT_NEAR(ink.top, expected.top, 1.0) << "page " << page;
    EXPECT_NEAR(ink.right, expected.right, 1.0) << "page " << page;
    EXPECT_NEAR(ink.bottom, expected.bottom, 1.0) << "page " << page;
  }

  void expect_sizes(std::vector<std::pair<double, double>> expected, std::string_view queue = kQueue) {
    const auto sizes = testing::pdf_page_sizes(output(queue));
    ASSERT_EQ(sizes.size(), expected.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_NEAR(sizes[i].first, expected[i].first, 0.01) << "page " << i + 1;
      EXPECT_NEAR(sizes[i].second, expected[i].second, 0.01) << "page " << i + 1;
    }
  }

  platform::CupsPrintSystem cups_;
  PrintProfiles profiles_;
  std::shared_ptr<HelperJobs> pdfium_ = testing::helper_jobs();
  std::filesystem::path dir_;
};

constexpr std::pair<double, double> kA4{595.28, 841.89};
constexpr std::pair<double, double> kA4Landscape{841.89, 595.28};

TEST_F(CupsPrintJob, FitCentredOnA4) {
  ASSERT_TRUE(print(job({filled(595.28f, 841.89f), filled(595.28f, 841.89f, "0 0 1")})));
  expect_sizes({kA4, kA4});
  for (int page : {1, 2}) expect_box(page, fitted_a4());
}

// The job says how its sheets print, so the queue's defaults, applied by
// pdftopdf, change nothing: the upright pages come out upright, at their
// size, one a sheet, just as on the pass-through queue.
TEST_F(CupsPrintJob, TheQueuesDefaultsDoNotTurnScaleOrGatherTheSheets) {
  const PrintJobResult result =
      print(job({filled(595.28f, 841.89f), filled(595.28f, 841.89f, "0 0 1")}, {}, kDefaults));
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(*result);
  expect_sizes({kA4, kA4}, kDefaults);
  for (int page : {1, 2}) expect_box(page, fitted_a4(), kDefaults);
  const auto attributes = testing::job_attributes(**result);
  EXPECT_EQ(attributes.at("orientation-requested"), "portrait");
  EXPECT_EQ(attributes.at("print-scaling"), "none");
  EXPECT_EQ(attributes.at("number-up"), "1");

  PrintRequest landscape;
  landscape.orientation = PageOrientation::landscape;
  const PrintJobResult turned = print(job({filled(841.89f, 595.28f)}, landscape, kDefaults));
  ASSERT_TRUE(turned) << turned.error();
  ASSERT_TRUE(*turned);
  EXPECT_EQ(testing::job_attributes(**turned).at("orientation-requested"), "landscape");
}

TEST_F(CupsPrintJob, ActualSizeAtTheLeft) {
  PrintRequest request;
  request.scale_mode = PrintScaleMode::actual;
  request.placement = PrintPlacement::left;
  ASSERT_TRUE(print(job({filled(419.53f, 595.28f)}, request)));  // A5
  expect_sizes({kA4});
  // At 600 dpi: 3496 × 4961 device pixels, at the printable area's left edge, centred down it.
  const double width = std::round(419.53 / 72 * 600), height = std::round(595.28 / 72 * 600);
  const double top = std::trunc((6716 - height) / 2);
  expect_box(1, {pt(150), pt(150 + top), pt(150 + width), pt(150 + top + height)});
}

TEST_F(CupsPrintJob, AnOversizedPageIsCutAtThePrintableArea) {
  PrintRequest request;
  request.scale_mode = PrintScaleMode::actual;
  ASSERT_TRUE(print(job({filled(1000, 1400)}, request)));
  expect_sizes({kA4});
  expect_box(1, {pt(150), pt(150), pt(150 + 4661), pt(150 + 6716)});
}

TEST_F(CupsPrintJob, LandscapeTurnsTheSheet) {
  PrintRequest request;
  request.orientation = PageOrientation::landscape;
  ASSERT_TRUE(print(job({filled(841.89f, 595.28f)}, request)));
  expect_sizes({kA4Landscape});
  // 3508 × 2481 fitted into 6716 × 4661: as high as it, centred across it.
  const double width = std::round(3508.0 * 4661.0 / 2481.0);
  const double left = std::trunc((6716 - width) / 2);
  expect_box(1, {pt(150 + left), pt(150), pt(150 + left + width), pt(150 + 4661)});
}

TEST_F(CupsPrintJob, PageRanges) {
  // Page k is k × 100 points wide, so the output's ink shows which pages printed.
  std::vector<fixture::Page> six;
  for (float width : {100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f})
    six.push_back(filled(width, 700));
  auto ink_width = [&](int page) {
    const testing::InkBox ink =
        testing::ink_box(testing::render_at_72_dpi(output(), page, dir_ / "range"));
    return ink.right - ink.left;
  };
  PrintRequest request;
  request.scale_mode = PrintScaleMode::actual;
  request.pages = {PageSelection::Kind::range, 1, 5, 2};
  ASSERT_TRUE(print(job(six, request)));
  ASSERT_EQ(testing::pdf_page_sizes(output()).size(), 4u);
  for (int page = 1; page <= 4; ++page)
    EXPECT_NEAR(ink_width(page), 100.0 * (page + 1), 1.0) << page;

  request.pages = {PageSelection::Kind::current, 9, 1, 1};
  ASSERT_TRUE(print(job({six.begin(), six.begin() + 3}, request)));
  ASSERT_EQ(testing::pdf_page_sizes(output()).size(), 1u);
  EXPECT_NEAR(ink_width(1), 300.0, 1.0);
}

TEST_F(CupsPrintJob, TheJobCarriesItsSettings) {
  PrintRequest request;
  request.mode = PrintMode::bw;
  request.duplex = DuplexMode::long_edge;
  request.copies = 2;
  PrintJob j = job({filled(595.28f, 841.89f)}, request);
  j.title = "テスト文書.pdf";
  const PrintJobResult result = print(std::move(j));
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(*result);
  const auto attributes = testing::job_attributes(**result);
  EXPECT_EQ(attributes.at("job-name"), "テスト文書.pdf");
  EXPECT_EQ(attributes.at("print-color-mode"), "monochrome");
  EXPECT_EQ(attributes.at("sides"), "two-sided-long-edge");
  EXPECT_EQ(attributes.at("copies"), "2");
  EXPECT_EQ(attributes.at("print-quality"), "normal");  // an enum: sent as its number
  // The queue's A4 with its margins.
  const std::string media = attributes.at("media-col");
  EXPECT_NE(media.find("media-size={x-dimension=21000 y-dimension=29700}"), std::string::npos)
      << media;
  EXPECT_NE(media.find("media-top-margin=635"), std::string::npos) << media;
  ASSERT_TRUE(profiles_.bw);
  EXPECT_EQ(profiles_.bw->printer_name, kQueue);
}

// The server prints at most 10 copies of a job (MaxCopies): up to that
// many go to CUPS as asked, more are refused in words before any job starts.
TEST_F(CupsPrintJob, CopiesUpToTheQueuesLimitAndNoMore) {
  EXPECT_EQ(cups_.destination_facts(kQueue)->max_copies, 10);
  set_language("en");
  for (const std::uint16_t copies : std::initializer_list<std::uint16_t>{1, 5, 10, 20}) {
    SCOPED_TRACE(copies);
    PrintRequest request;
    request.copies = copies;
    const std::vector<int> before = testing::queue_jobs(kQueue);
    const PrintJobResult result = print(job({filled(595.28f, 841.89f)}, request));
    if (copies > 10) {
      ASSERT_FALSE(result);
      EXPECT_EQ(word(result.error()), "This printer prints at most 10 copies (20 were asked for).");
      EXPECT_EQ(testing::queue_jobs(kQueue), before);
      continue;
    }
    ASSERT_TRUE(result && *result) << (result ? "no job" : word(result.error()));
    EXPECT_EQ(testing::job_attributes(**result).at("copies"), std::to_string(copies));
  }
  set_language("ja");
}

TEST_F(CupsPrintJob, ARejectingQueueRefusesTheStart) {
  ASSERT_EQ(std::system((std::string("cupsreject ") + kRejecting).c_str()), 0);
  const PrintJobResult result =
      run_print_job(cups_, *pdfium_, job({filled(200, 200)}, {}, kRejecting), profiles_);
  ASSERT_FALSE(result);
  EXPECT_TRUE(japanese_text(result.error()).starts_with("印刷ジョブを開始できませんでした: ")) << result.error();
  EXPECT_EQ(profiles_, PrintProfiles{});
}

TEST_F(CupsPrintJob, ARenderFailurePartWayCancelsTheJob) {
  const std::vector<int> before = testing::queue_jobs(kQueue);
  std::filesystem::resize_file(output(), 0);
  // Page 2 would be 60000 pixels square at 300 dpi: no image of that size can be made.
  const PrintJobResult result = run_print_job(
      cups_, *pdfium_, job({filled(595.28f, 841.89f), filled(14400, 14400), filled(595.28f, 841.89f)}),
      profiles_);
  ASSERT_FALSE(result);
  EXPECT_TRUE(japanese_text(result.error()).starts_with("レンダリングに失敗しました: ")) << result.error();
  const std::vector<int> after = testing::queue_jobs(kQueue);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(testing::wait_for_job_end(after.back()), 7);  // canceled
  EXPECT_EQ(std::filesystem::file_size(output()), 0u);
  EXPECT_EQ(profiles_, PrintProfiles{});
}

TEST_F(CupsPrintJob, AnEmptyDocumentSendsNoJob) {
  const std::vector<int> before = testing::queue_jobs(kQueue);
  const PrintJobResult result = run_print_job(cups_, *pdfium_, job({}), profiles_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(testing::queue_jobs(kQueue), before);
  ASSERT_TRUE(profiles_.color);
  EXPECT_EQ(profiles_.color->printer_name, kQueue);
}

TEST(CupsJobName, ValidUtf8WithinTheIppLimit) {
  EXPECT_EQ(platform::cups_job_name("報告書.pdf"), "報告書.pdf");
  EXPECT_EQ(platform::cups_job_name("a\nb\tc\x7F.pdf"), "a b c .pdf");
  EXPECT_EQ(platform::cups_job_name("bad\xFF.pdf"), "bad\xEF\xBF\xBD.pdf");
  // 100 three-byte characters: cut to 85 of them (255 bytes), never inside one.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "文";
  EXPECT_EQ(platform::cups_job_name(long_name), long_name.substr(0, 255));
  EXPECT_EQ(platform::cups_job_name(long_name + "x").size(), 255u);
  EXPECT_EQ(platform::cups_job_name("x" + long_name).size(), 253u);
}

}  // namespace
}  // namespace velno::print
