// The recognition job and its invisible text layer, with the pinned PDFium;
// real Tesseract where the words matter, a fake engine for the job's flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "../common/pdfium_jobs_fixture.hpp"
#include "base/blank_text.hpp"
#include "document/protected_edit.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "ocr/ocr_job.hpp"
#include "ocr/ocr_text_layer.hpp"
#include "ocr/pdf_ocr.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Progress = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// Answers every image with `lines`, or with a failure for the `fail_at`-th;
// counts its images in *calls.
struct FakeRecognizer : platform::TextRecognizer {
  // One line holding the single word "fake", its baseline running from (200, 232) to (300, 232);
  // every engine copied from this fixture answers each image with it, which is why a recognised
  // page reads "fake".
  std::vector<OcrLine> lines{{{{"fake", 200, 200, 100, 40}}, 200, 232, 300, 232, 40}};
  // Zero never matches a failure, because *calls is raised before the comparison and the first
  // image is call 1.
  int fail_at = 0;
  std::vector<std::string>* log = nullptr;
  // Must point at a counter before recognize runs, since it is dereferenced unchecked;
  // fake_engines points it at recognised.
  int* calls = nullptr;
  std::expected<std::vector<OcrLine>, platform::RecognizeFailure> recognize(std::span<const std::uint8_t> bgra,
                                                                            std::uint32_t width,
                                                                            std::uint32_t height) override {
    ++*calls;
    if (log) log->push_back("recognise " + std::to_string(width) + "x" + std::to_string(height));
    // BGRA takes four bytes a pixel, so a 1653 × 2339 image must arrive as 15,465,468 bytes; any
    // other size fails with a default failure.
    if (bgra.size() != std::size_t{width} * height * 4) return std::unexpected(platform::RecognizeFailure{});
    // The count has already been raised, so a failing image still counts among recognised.
    if (*calls == fail_at) {
      return std::unexpected(platform::RecognizeFailure{platform::RecognizeFailure::Stage::complete, "page broke"});
    }
    return lines;
  }
};

class OcrJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::use_pinned_pdfium(); }

  // A factory handing out `fake` (its calls counted in `engines_made`).
  OcrEngineFactory fake_engines() {
    // Each engine is a copy of fake made when asked for, so fail_at, lines or log set on fake
    // beforehand reach it, and changes made later do not.
    return [this](std::string_view lang) -> std::expected<OcrEngine, Message> {
      ++engines_made;
      languages.emplace_back(lang);
      auto engine = std::make_unique<FakeRecognizer>(fake);
      // Every engine shares the one counter, so recognised totals images across all engines made.
      engine->calls = &recognised;
      return engine;
    };
  }
  // Logs the first value beside each triple so that the order of progress against recognition can
  // be checked in log.
  OcrProgressSink record() {
    return [this](std::uint32_t c, std::uint32_t t, std::uint32_t s) {
      progress.emplace_back(c, t, s);
      log.push_back("progress " + std::to_string(c));
    };
  }

  std::shared_ptr<HelperJobs> pdfium_ = testing::helper_jobs();
  FakeRecognizer fake;
  int recognised = 0;  // images given to every engine made
  int engines_made = 0;
  std::vector<std::string> languages;
  std::vector<Progress> progress;
  std::vector<std::string> log;
};

// The search resumes one past each match, so overlapping matches all count: "aa" is found twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

fixture::Page text_page(const std::string& words) {
  // Unrotated 612 × 792 pt page whose content stream draws the words in font F1 at 14 pt from (72,
  // 700).
  return fixture::Page{612, 792, 0, "BT /F1 14 Tf 72 700 Td (" + words + ") Tj ET"};
}

TEST_F(OcrJobTest, ScannedPageGetsInvisibleSearchableEmbeddedText) {
  const testing::DrawnPage drawn = testing::english_page();
  const Bytes scanned = testing::make_scanned_pdf(drawn);
  auto result = run_ocr(*pdfium_, scanned, OcrOptions{"en", false, false, false}, record());
  ASSERT_TRUE(result) << result.error();
  // One page: the first value climbs by one a step, the second is the page count, the third stays
  // 0.
  EXPECT_EQ(progress, (std::vector<Progress>{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}));

  // Drawn exactly as before: the words are not painted.
  EXPECT_EQ(testing::rendered_page(*result, 0, 306, 396), testing::rendered_page(scanned, 0, 306, 396));
  // Each word lies where it was drawn on the page.
  for (const auto& word : drawn.words) {
    // PDF y runs upwards, so the top (baseline plus size) comes before the bottom (6 pt under the
    // baseline); the box reaches 4 pt left of the word and 140 pt right of its start.
    const PdfRect around{word.x - 4, word.baseline + word.size, word.x + 140, word.baseline - 6};
    // Extraction over the box can bring blanks along, so only the words themselves are compared.
    EXPECT_EQ(trim_white_space(testing::page_text(*result, 0, around)), word.text);
  }
  // Independent tools see the text and the embedded font.
  const testing::TempPdf file(*result);
  const auto text = testing::run_tool({"pdftotext", file.path, "-"});
  for (const auto& word : drawn.words) EXPECT_NE(text.output.find(word.text), std::string::npos) << word.text;
  const auto fonts = testing::run_tool({"pdffonts", file.path});
  EXPECT_NE(fonts.output.find("IPAPGothic"), std::string::npos) << fonts.output;  // English only: proportional
  // Embedded CID TrueType font with the Identity-H encoding, as pdffonts lists it.
  EXPECT_NE(fonts.output.find("CID TrueType      Identity-H       yes"), std::string::npos) << fonts.output;
  // qpdf exits with 0 only when it finds the file's structure sound.
  EXPECT_EQ(testing::run_tool({"qpdf", "--check", file.path}).exit_code, 0);
}

TEST_F(OcrJobTest, JapaneseScanGetsItsText) {
  const testing::DrawnPage drawn = testing::japanese_page();
  auto result = run_ocr(*pdfium_, testing::make_scanned_pdf(drawn), OcrOptions{"ja", false, false, false}, nullptr);
  ASSERT_TRUE(result) << result.error();
  std::string text = testing::page_text(*result, 0);
  // Blanks and line breaks that extraction puts between recognised Japanese words are dropped, so
  // each drawn word is found whole.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
  for (const auto& word : drawn.words) EXPECT_NE(text.find(word.text), std::string::npos) << text;
}

TEST_F(OcrJobTest, PagesWithTextAreSkippedOnePageAtATime) {
  // Text, a page without text, text again; the middle page's image goes to the engine.
  const Bytes pdf = fixture::make_pdf({text_page("Existing words"), fixture::Page{595, 842, 0, ""},
                                       text_page("More words")});
  // Set before fake_engines copies fake, so the engine's "recognise" entries land in the same log
  // as the progress entries.
  fake.log = &log;
  auto result = run_ocr(*pdfium_, pdf, OcrOptions{"ja-JP", true, false, false}, record(), fake_engines());
  ASSERT_TRUE(result) << result.error();
  // Five steps over three pages; the single recognition falls between steps 2 and 3.
  EXPECT_EQ(progress, (std::vector<Progress>{{1, 3, 0}, {2, 3, 1}, {3, 3, 1}, {4, 3, 2}, {5, 3, 2}}));
  // Each page is recognised before the next is read.
  EXPECT_EQ(log, (std::vector<std::string>{"progress 1", "progress 2", "recognise 1653x2339", "progress 3",
                                           "progress 4", "progress 5"}));
  // One engine serves the whole document, asked for with the language string as given.
  EXPECT_EQ(engines_made, 1);
  EXPECT_EQ(languages, std::vector<std::string>{"ja-JP"});
  // The pages that already had text come back with their content unchanged.
  EXPECT_EQ(fixture::page_content(*result, 0), fixture::page_content(pdf, 0));
  EXPECT_EQ(fixture::page_content(*result, 2), fixture::page_content(pdf, 2));
  EXPECT_EQ(testing::page_text(*result, 1), "fake");
  const std::string content = fixture::page_content(*result, 1);
  // Text rendering mode 3 draws neither fill nor stroke, so the recognised words stay invisible.
  EXPECT_NE(content.find("3 Tr"), std::string::npos) << content;
}

// Text is looked for on the whole page as shown: a page turned by /Rotate
// 90 with text near its top (y 700 of 792, past the 612 it is high as
// shown), and a page whose box starts at 100, 100 with text near its upper
// right corner.
TEST_F(OcrJobTest, EveryPageWithTextEndsWithTheMarkerBeforeAnyEngine) {
  // One page whose MediaBox starts at (100, 100); its text at (650, 850) sits near the upper
  // right, outside the first 612 × 792 pt measured from the origin. The stream's 36 bytes match
  // /Length.
  const Bytes boxed = fixture::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [100 100 712 892] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length 36 >>\nstream\nBT /F1 14 Tf 650 850 Td (Four) Tj ET\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
  // Four pages in all: two plain, a third turned by /Rotate 90, then the boxed one.
  const Bytes pdf = fixture::join_pdfs(
      {fixture::make_pdf({text_page("One"), text_page("Two"), {612, 792, 90, "BT /F1 14 Tf 100 700 Td (Three) Tj ET"}}),
       boxed});
  auto result = run_ocr(*pdfium_, pdf, OcrOptions{}, record(), fake_engines());
  // Text is found on all four pages, so the job ends with the marker before it makes any engine,
  // after one progress step a page.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().key, ALL_HAVE_TEXT_MARKER);
  EXPECT_EQ(engines_made, 0);
  EXPECT_EQ(progress, (std::vector<Progress>{{1, 4, 0}, {2, 4, 1}, {3, 4, 2}, {4, 4, 3}}));
}

TEST_F(OcrJobTest, FailuresEndTheJob) {
  // Four blank pages, none with text, so each one goes to the engine.
  const Bytes four_blank = fixture::make_pdf(std::vector<fixture::Page>(4, fixture::Page{100, 100, 0, ""}));
  {
    SCOPED_TRACE("the engine cannot be made");
    auto result = run_ocr(*pdfium_, four_blank, OcrOptions{}, nullptr,
                          [](std::string_view) -> std::expected<OcrEngine, Message> {
                            return std::unexpected(Message::unexpected("no engine here"));
                          });
    ASSERT_FALSE(result);
    // The factory's own message comes back unchanged as the job's error.
    EXPECT_EQ(result.error(), Message::unexpected("no engine here"));
  }
  {
    SCOPED_TRACE("the third page fails");
    // The copy made below fails on its third image; recognised stopping at 3 shows that no page
    // after the failure is read.
    fake.fail_at = 3;
    auto result = run_ocr(*pdfium_, four_blank, OcrOptions{}, record(), fake_engines());
    ASSERT_FALSE(result);
    // The failure's complete stage and its detail "page broke" both appear in the reported error.
    EXPECT_EQ(japanese_text(result.error()),
              "OCR認識の完了に失敗しました: " + japanese_text(Message("detail.recognition_failed")));
    EXPECT_EQ(message_details(result.error()), std::vector<std::string>{"page broke"});
    EXPECT_EQ(recognised, 3);
    EXPECT_EQ(progress.back(), (Progress{3, 4, 0}));
    // Reset so that engines made in the blocks below no longer fail.
    fake.fail_at = 0;
  }
  {
    SCOPED_TRACE("nothing recognised");
    fake.lines = {{{{" \u3000", 1, 1, 1, 1}}, 1, 2, 2, 2, 1}};  // blank words do not count
    auto result = run_ocr(*pdfium_, four_blank, OcrOptions{}, nullptr, fake_engines());
    ASSERT_FALSE(result);
    // Every page yields only blank words, so the job fails with no text instead of writing an
    // empty layer.
    EXPECT_EQ(result.error(), Message("rt.ocr_no_text"));
  }
  {
    SCOPED_TRACE("not a PDF");
    // Three bytes that are not a PDF fail at loading, before any engine is asked for.
    const Bytes junk = {'n', 'o', 't'};
    auto result = run_ocr(*pdfium_, junk, OcrOptions{}, nullptr, fake_engines());
    ASSERT_FALSE(result);
    EXPECT_TRUE(japanese_text(result.error()).starts_with("PDF読み込みに失敗しました: ")) << result.error();
  }
}

// Reuses the job fixture's PDFium jobs and progress recording for writing the layer directly.
class OcrTextLayerTest : public OcrJobTest {};

TEST_F(OcrTextLayerTest, BlankWordsAndWordlessPagesAreLeftOut) {
  const Bytes pdf = fixture::make_pdf({fixture::Page{595, 842, 0, ""}});
  // Each result gives its lines, page number, page size in points and image size in pixels; a
  // result with no lines is passed over without opening its page.
  const std::vector<OcrPageResult> results = {
      {{}, 99, 595, 842, 1653, 2339},  // never opened: page 99 does not exist
      {{{{{" \u3000", 10, 10, 50, 20}, {" kept ", 100, 50, 80, 20}}, 10, 70, 180, 70, 20}}, 1, 595, 842, 1653, 2339},
  };
  auto written = write_ocr_text_layer(*pdfium_, *seal_job_document(pdf), results,
                                      OcrProgressReporter{record(), 5, 2});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(progress, (std::vector<Progress>{{7, 5, 2}, {8, 5, 2}}));
  // One text object, invisible, with the word's blanks kept.
  const std::string content = fixture::page_content(*written, 0);
  // The blank word is dropped and the kept word becomes one invisible text object shown with one
  // TJ.
  EXPECT_EQ(count_of(content, "BT"), 1u) << content;
  EXPECT_EQ(count_of(content, "] TJ"), 1u) << content;
  EXPECT_EQ(count_of(content, "3 Tr"), 1u) << content;
  EXPECT_EQ(testing::page_text(*written, 0), " kept");  // PDFium drops the last blank
  // The codes of " ", "k", "e", "p", "t", " " (the characters in order, from 1).
  EXPECT_NE(content.find("<000100030002000400050001>] TJ"), std::string::npos) << content;

  auto missing = write_ocr_text_layer(
      *pdfium_, *seal_job_document(pdf),
      {{{{{{"word", 1, 1, 5, 5}}, 1, 6, 6, 6, 5}}, 99, 595, 842, 10, 10}}, OcrProgressReporter{});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(japanese_text(missing.error()).starts_with("99ページ目の取得に失敗しました: ")) << missing.error();
}

TEST_F(OcrTextLayerTest, HelveticaWhenTheFontFileCannotBeRead) {
  const Bytes pdf = fixture::make_pdf({fixture::Page{595, 842, 0, ""}});
  auto written = write_ocr_text_layer(
      *pdfium_, *seal_job_document(pdf),
      {{{{{{"Hello", 100, 50, 80, 20}}, 100, 70, 180, 70, 20}}, 1, 595, 842, 1653, 2339}},
      OcrProgressReporter{}, OcrLayerFontFiles{"/nonexistent/font.ttf", "/nonexistent/font.ttf"});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(testing::page_text(*written, 0), "Hello");
  const testing::TempPdf file(*written);
  const auto fonts = testing::run_tool({"pdffonts", file.path});
  EXPECT_NE(fonts.output.find("Helvetica"), std::string::npos) << fonts.output;
}

TEST_F(OcrJobTest, AProtectedDocumentsResultKeepsItsProtection) {
  const Bytes pdf = fixture::make_pdf({fixture::Page{100, 100, 0, ""}});
  // AES-256 with a user password and a separate owner password.
  const Bytes locked = fixture::encrypt_pdf(pdf, " pw ", "owner", fixture::Encryption::aes256);
  // The job is handed the user password to open the locked input.
  auto result = run_ocr_job(*pdfium_, OcrJob{locked, " pw ", OcrOptions{}}, nullptr, fake_engines());
  ASSERT_TRUE(result) << result.error();
  // The result opens with either password but not without one.
  EXPECT_FALSE(testing::pdfium_opens(*result, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(*result, " pw "));
  EXPECT_TRUE(testing::pdfium_opens(*result, "owner"));

  // An unprotected document stays unprotected.
  auto plain = run_ocr_job(*pdfium_, OcrJob{pdf, std::nullopt, OcrOptions{}}, nullptr, fake_engines());
  ASSERT_TRUE(plain);
  EXPECT_TRUE(testing::pdfium_opens(*plain, std::nullopt));
}

}  // namespace
}  // namespace velno
