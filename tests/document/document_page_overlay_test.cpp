// Content laid over pages: it stands on the page's own coordinates whatever
// the page's content leaves set, its font reaches only the pages it was laid
// over, and a protected document stays protected.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "document/page_overlay.hpp"
#include "document_support.hpp"
#include "ocr/ocr_layer_font.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two pages sharing one resource dictionary that already names a font
// /VelnoLayer1; page 1's content leaves a transform and a fill colour set.
Bytes two_pages_sharing_resources() {
  return fixture::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 5 0 R /Contents 7 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 5 0 R /Contents 8 0 R >>",
      "<< /Font << /VelnoLayer1 6 0 R >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
      "<< /Length 40 >>\nstream\n1 0 0 1 100 150 cm 1 0 0 rg 0 0 9 9 re f\nendstream",
      "<< /Length 42 >>\nstream\nBT /VelnoLayer1 10 Tf 50 50 Td (Two) Tj ET\nendstream",
  });
}

// Helvetica, named only, with the codes 1 … 5 for "L", "a", "i", "d" and
// "x", as wide as Helvetica's glyphs.
const float kAdvances[] = {0, 0.556f, 0.556f, 0.222f, 0.556f, 0.5f};
const std::string kToUnicode = to_unicode_cmap({U'L', U'a', U'i', U'd', U'x'});
const OverlayFont kHelvetica{"Helvetica", {}, kToUnicode, {}, kAdvances, FontMeasures{0.718f, -0.207f}};

// The left edge and top of each word of page `page` as poppler reads it.
std::vector<std::pair<std::string, std::pair<double, double>>> words_on(const Bytes& pdf, int page) {
  const testing::TempPdf file(pdf);
  const std::string number = std::to_string(page);
  const std::string xml =
      testing::run_tool({"pdftotext", "-f", number, "-l", number, "-bbox", file.path, "-"}).output;
  static const std::regex word(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)"[^>]*>([^<]*)</word>)re");
  std::vector<std::pair<std::string, std::pair<double, double>>> words;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it) {
    words.push_back({(*it)[3].str(), {std::stod((*it)[1]), std::stod((*it)[2])}});
  }
  return words;
}

TEST(PageOverlay, ContentStandsOnThePagesOwnCoordinatesWithAFontOfItsOwn) {
  std::uint32_t counted = 0;
  std::vector<std::uint32_t> done;
  std::string named;
  auto laid = add_page_overlays(
      two_pages_sharing_resources(), std::nullopt, kHelvetica, std::vector<std::uint32_t>{0},
      [&](std::uint32_t index, std::string_view font) {
        EXPECT_EQ(index, 0u);
        named = font;
        return "BT " + named + " 12 Tf 20 30 Td <0001000200030004> Tj ET\n";
      },
      OperationSteps{[&](std::uint32_t pages) { counted = pages; }, [&](std::uint32_t n) { done.push_back(n); }});
  ASSERT_TRUE(laid) << laid.error().message;
  EXPECT_EQ(counted, 2u);
  EXPECT_EQ(done, std::vector<std::uint32_t>{1});
  EXPECT_EQ(named, "/VelnoLayer2") << "a name the page's resources do not hold yet";
  EXPECT_TRUE(testing::qpdf_checks(*laid));

  // Laid at 20, 30 of the page (poppler: 30 pt up from the bottom of 300),
  // not where page 1's own transform was left; page 1's square still drawn.
  const auto first = words_on(*laid, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, "Laid");
  EXPECT_NEAR(first[0].second.first, 20, 0.5);
  EXPECT_NEAR(first[0].second.second, 300 - 30 - 12 * 0.718, 1.0);  // its top: Helvetica's ascent above 30
  const std::vector<std::string> contents = testing::page_contents(*laid);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_TRUE(contents[0].starts_with("q\n1 0 0 1 100 150 cm")) << contents[0];
  // Page 2 shares nothing new: its own text in its own Courier, no new font.
  const auto second = words_on(*laid, 2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].first, "Two");
  EXPECT_EQ(contents[1], "BT /VelnoLayer1 10 Tf 50 50 Td (Two) Tj ET");
  const testing::TempPdf file(*laid);
  const std::string fonts = testing::run_tool({"pdffonts", "-f", "2", "-l", "2", file.path}).output;
  EXPECT_EQ(fonts.find("Helvetica"), std::string::npos) << fonts;
}

TEST(PageOverlay, FailuresSayWhereAndProtectionStays) {
  const auto content = [](std::uint32_t, std::string_view font) { return "BT " + std::string(font) + " 9 Tf <0005> Tj ET"; };
  const Bytes plain = fixture::make_pdf({{200, 200, 0, ""}, {200, 200, 0, ""}});
  auto missing = add_page_overlays(plain, std::nullopt, kHelvetica, std::vector<std::uint32_t>{1, 5},
                                   content);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, OverlayFailure::Stage::page);
  EXPECT_EQ(missing.error().page, 5u);
  EXPECT_EQ(missing.error().message, "the document has 2 pages");

  const std::string junk = "%PDF-1.7 and nothing else";
  auto unreadable = add_page_overlays(Bytes(junk.begin(), junk.end()), std::nullopt, kHelvetica,
                                      std::vector<std::uint32_t>{0}, content);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().stage, OverlayFailure::Stage::open);

  const Bytes locked = fixture::encrypt_pdf(plain, "user", "owner", fixture::Encryption::aes256);
  auto laid = add_page_overlays(locked, std::string("user"), kHelvetica, std::vector<std::uint32_t>{0},
                                content);
  ASSERT_TRUE(laid) << laid.error().message;
  const testing::TempPdf file(*laid);
  const std::string encryption =
      testing::run_tool({"qpdf", "--show-encryption", "--password=user", file.path}).output;
  EXPECT_NE(encryption.find("R = 6"), std::string::npos) << encryption;
  EXPECT_TRUE(testing::pdfium_opens(*laid, std::string("user")));
  EXPECT_FALSE(testing::pdfium_opens(*laid, std::nullopt));
  EXPECT_NE(testing::page_contents(*laid, "user")[0].find("<0005> Tj"), std::string::npos);
}

}  // namespace
}  // namespace velno
