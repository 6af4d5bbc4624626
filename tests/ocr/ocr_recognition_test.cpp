// Recognition with the real Tesseract on pages the tests draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "i18n/wording.hpp"
#include "document_support.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/pdf_ocr.hpp"
#include "../common/pdfium_jobs_fixture.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using testing::DrawnPage;

// The tag is "ja" only when the text begins with a lowercase "ja", so "jax" counts while "JA", "
// ja", "j" and the empty string all fall back to "en".
TEST(OcrLanguage, JapaneseOnlyForTextsBeginningWithJa) {
  for (const char* ja : {"ja", "ja-JP", "jax"}) EXPECT_EQ(ocr_language_tag(ja), "ja") << ja;
  for (const char* en : {"en", "en-US", "de", "fr", "", "j", "JA", " ja"}) EXPECT_EQ(ocr_language_tag(en), "en") << en;
}

// An empty temporary folder stands for uninstalled data; even through japanese_text, the English
// engine's error stays in English, so the install text follows the requested language.
TEST(OcrLanguage, MissingDataGivesTheInstallTextOfTheLanguage) {
  const auto empty = fixture::make_temp_dir("tessdata");
  auto ja = create_ocr_engine("ja-JP", empty);
  ASSERT_FALSE(ja);
  EXPECT_EQ(japanese_text(ja.error()),
            "日本語OCRのデータがインストールされていません。\nパッケージ tesseract-ocr-jpn をインストールしてください。");
  auto en = create_ocr_engine("en", empty);
  ASSERT_FALSE(en);
  EXPECT_EQ(japanese_text(en.error()), "English OCR data is not installed on this system.\nInstall the package tesseract-ocr-eng.");

  // Data that is there but cannot be read fails when the engine starts.
  fixture::write_file(empty / "eng.traineddata", std::vector<std::uint8_t>(100, 'x'));
  // A 100-byte file of 'x' gets past the check that the data exists but fails once the engine
  // starts, so the error carries the creation-failure prefix instead of the install text.
  auto broken = create_ocr_engine("en", empty);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(japanese_text(broken.error()).starts_with("OCRエンジンの作成に失敗しました: ")) << broken.error();
  std::filesystem::remove_all(empty);

  // The folder comes from TESSDATA_PREFIX when it is set.
  ::setenv("TESSDATA_PREFIX", "/nonexistent-tessdata", 1);
  // With no folder given, the folder is read from TESSDATA_PREFIX; it is unset before the asserts
  // so that a failing ASSERT cannot leave it set for later tests.
  auto unset = create_ocr_engine("en");
  ::unsetenv("TESSDATA_PREFIX");
  ASSERT_FALSE(unset);
  EXPECT_TRUE(japanese_text(unset.error()).starts_with("English OCR data is not installed"));
}

class OcrRecognition : public ::testing::Test {
 protected:
  // Runs once, before any test of the suite, so every page is rendered by the same pdfium.
  static void SetUpTestSuite() { testing::use_pinned_pdfium(); }

  // The scanned page's 200 dpi image as recognition gets it.
  static OcrPageImage page_image(const std::vector<std::uint8_t>& pdf, const OcrOptions& options = {}) {
    // Static, so the helper jobs are made on the first call and shared by every later call in the
    // suite.
    static const std::shared_ptr<HelperJobs> pdfium = testing::helper_jobs();
    auto document = seal_job_document(pdf);
    EXPECT_TRUE(document) << document.error();
    RenderBuffer buffer;
    // Renders page 1 into buffer; the options decide which preparation steps run before
    // recognition.
    auto image = prepare_ocr_page(*pdfium, *document, 1, options, buffer);
    EXPECT_TRUE(image) << image.error();
    return std::move(*image);
  }

  static std::vector<OcrLine> recognise_lines(const OcrPageImage& image, std::string_view lang) {
    auto engine = create_ocr_engine(lang);
    EXPECT_TRUE(engine) << engine.error();
    // The pixels are BGRA, four bytes per pixel, width × height as prepared.
    auto lines = ocr_recognize_bitmap(**engine, *image.pixels, image.width, image.height);
    EXPECT_TRUE(lines) << lines.error();
    return lines.value_or(std::vector<OcrLine>{});
  }
  static std::vector<OcrWord> recognise(const OcrPageImage& image, std::string_view lang) {
    std::vector<OcrWord> words;
    // Words are appended line by line, so their order is the lines' order.
    for (const OcrLine& line : recognise_lines(image, lang)) words.insert(words.end(), line.words.begin(), line.words.end());
    return words;
  }

  // Every drawn word is found, its box where the word was drawn: left edge and
  // top (the capitals' height above the baseline) within 8 pixels, the bottom
  // within 16 (Tesseract sometimes reaches a little below the line).
  static void expect_found_in_place(const std::vector<OcrWord>& words, const DrawnPage& page) {
    for (const auto& drawn : page.words) {
      SCOPED_TRACE(drawn.text);
      const auto found = std::ranges::find(words, drawn.text, &OcrWord::text);
      ASSERT_NE(found, words.end());
      const testing::PixelSpot spot = testing::pixel_spot(drawn, page);
      // Worked example: a 36 pt word is 36 / 72 × 200 = 100 px at 200 dpi, and 0.72 of that gives
      // a cap height of 72 px.
      const float cap_height = drawn.size / 72 * 200 * 0.72f;
      EXPECT_NEAR(found->x, spot.left, 8);
      EXPECT_NEAR(found->y, spot.baseline - cap_height, 8);
      EXPECT_NEAR(found->y + found->height, spot.baseline, 16);
    }
  }
};

TEST_F(OcrRecognition, EnglishWordsWithTheirBoxes) {
  const DrawnPage page = testing::english_page();
  const OcrPageImage image = page_image(testing::make_scanned_pdf(page));
  // 612 × 792 pt at 200 dpi gives 1700 × 2200 px.
  EXPECT_EQ(image.width, 1700u);
  EXPECT_EQ(image.height, 2200u);
  expect_found_in_place(recognise(image, "en"), page);
}

TEST_F(OcrRecognition, JapaneseWordsWithIpaGothic) {
  const DrawnPage page = testing::japanese_page();
  const std::vector<OcrWord> words = recognise(page_image(testing::make_scanned_pdf(page)), "ja-JP");
  std::string text;
  // The words are joined without separators and each drawn line is searched as a substring,
  // because Tesseract's splitting of Japanese into words need not match the drawn words.
  for (const OcrWord& word : words) text += word.text;
  for (const auto& drawn : page.words) EXPECT_NE(text.find(drawn.text), std::string::npos) << text;
  // The first line's characters sit on its baseline.
  const testing::PixelSpot first = testing::pixel_spot(page.words[0], page);
  ASSERT_FALSE(words.empty());
  EXPECT_NEAR(words.front().x, first.left, 10);
  EXPECT_NEAR(words.front().y + words.front().height, first.baseline, 14);
}

TEST_F(OcrRecognition, TurnedScanIsReadAfterDeskew) {
  const DrawnPage page = testing::english_page();
  OcrOptions options;
  options.deskew = true;
  options.contrast = true;
  options.denoise = true;
  // Turned 2° with deskew, contrast and denoise all on, only the words' presence is checked, not
  // their boxes.
  const std::vector<OcrWord> words = recognise(page_image(testing::make_scanned_pdf(page, 2.0), options), "en");
  for (const auto& drawn : page.words) {
    EXPECT_NE(std::ranges::find(words, drawn.text, &OcrWord::text), words.end()) << drawn.text;
  }
}

TEST_F(OcrRecognition, BlankImageGivesNoWords) {
  const std::vector<std::uint8_t> white(200 * 100 * 4, 255);
  auto engine = create_ocr_engine("en");
  ASSERT_TRUE(engine);
  // A white 200 × 100 BGRA bitmap still succeeds, with an empty list of lines, while a zero-sized
  // one fails at the start of recognition.
  auto lines = ocr_recognize_bitmap(**engine, white, 200, 100);
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_TRUE(lines->empty());
  auto empty = ocr_recognize_bitmap(**engine, {}, 0, 0);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(japanese_text(empty.error()).starts_with("OCR認識の開始に失敗しました: "));
}

TEST_F(OcrRecognition, UnderTheLocaleTheDesktopSets) {
  const DrawnPage page = testing::english_page();
  std::vector<OcrWord> words;
  {
    // German writes numbers with a decimal comma; the page is rendered and recognised inside this
    // block, and the boxes are checked after it.
    const testing::TestLocale german("de_DE.UTF-8");  // a decimal comma
    ASSERT_EQ(german.failure(), "");
    words = recognise(page_image(testing::make_scanned_pdf(page)), "en");
  }
  expect_found_in_place(words, page);
}

}  // namespace
}  // namespace velno
