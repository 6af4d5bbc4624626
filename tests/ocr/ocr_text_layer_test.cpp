// The text layer's font and what the layer writes, read back by PDFium and
// poppler: every character as itself, in a font cut down to what the text uses.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstring>
#include <regex>
#include <tuple>

#include "document_support.hpp"
#include "engine/pdfium_instance.hpp"
#include "helper_wire/ocr_layer_wire.hpp"
#include "ocr/ocr_layer_font.hpp"
#include "ocr/ocr_text_layer.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& ipa_gothic() {
  static const Bytes file = fixture::read_file(kOcrFontFile);
  return file;
}

TEST(OcrLayerFont, CharacterMapListsEveryCodeOnceInBlocksOfAHundred) {
  const std::string cmap = to_unicode_cmap({U'-', 0xAD, 0x20B9F});
  for (const char* entry : {"3 beginbfchar\n<0001> <002D>\n<0002> <00AD>\n<0003> <D842DF9F>\nendbfchar\n",
                            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"}) {
    EXPECT_NE(cmap.find(entry), std::string::npos) << entry << cmap;
  }
  std::vector<char32_t> many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 150; ++c) many.push_back(c);
  const std::string big = to_unicode_cmap(many);
  EXPECT_NE(big.find("100 beginbfchar\n<0001> <4E00>\n"), std::string::npos);
  EXPECT_NE(big.find("<0064> <4E63>\nendbfchar\n50 beginbfchar\n<0065> <4E64>\n"), std::string::npos);
  EXPECT_NE(big.find("<0096> <4E95>\nendbfchar\nendcmap\n"), std::string::npos);
}

TEST(OcrLayerFont, SharedGlyphsGetCodesOfTheirOwn) {
  // IPA Gothic draws "-" and the soft hyphen with one glyph; U+10FFFF it lacks.
  auto font = make_ocr_layer_font(ipa_gothic(), {U'A', U'-', 0xAD, U'日', 0x10FFFF});
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->codes, (std::map<char32_t, std::uint32_t>{{U'-', 1}, {U'A', 2}, {0xAD, 3}, {U'日', 4}, {0x10FFFF, 5}}));
  const auto glyph = [&](std::uint32_t code) { return font->cid_to_gid[2 * code] * 256 + font->cid_to_gid[2 * code + 1]; };
  ASSERT_EQ(font->cid_to_gid.size(), 12u);
  EXPECT_NE(glyph(1), 0);
  EXPECT_EQ(glyph(1), glyph(3));
  EXPECT_NE(glyph(2), glyph(1));
  EXPECT_EQ(glyph(5), 0);
  EXPECT_FLOAT_EQ(font->width_of(U"A-"), 1.0f);
  EXPECT_FLOAT_EQ(font->width_of(U"日"), 1.0f);
  EXPECT_LT(font->font_file.size(), ipa_gothic().size() / 20);
  // What the font descriptor states and where the ink lies (IPA Gothic has
  // 2,048 units an em: "A" 43 units inside its advance on either side).
  EXPECT_TRUE(std::regex_match(font->name, std::regex("[A-Z]{6}\\+IPAGothic"))) << font->name;
  EXPECT_EQ(font->measures, (FontMeasures{1802.0f / 2048, -246.0f / 2048, 1538.0f / 2048,
                                          {-932.0f / 2048, -571.0f / 2048, 1.0f, 1905.0f / 2048}, 0.0f}));
  EXPECT_FLOAT_EQ(font->left_bearings[2], 43.0f / 2048);
  EXPECT_FLOAT_EQ(font->right_bearings[2], 43.0f / 2048);

  EXPECT_FALSE(make_ocr_layer_font(ipa_gothic(), {}));
  const Bytes junk(1000, 'x');
  auto refused = make_ocr_layer_font(junk, {U'A'});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the font file holds no glyphs");
}

class OcrTextLayerWriting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::use_pinned_pdfium(); }
};

// The cut font draws its characters exactly as the whole font does: the
// glyphs are there, at their own glyph ids. The layer is written as the
// program writes it and drawn visibly, once in its cut font and once with the
// whole font's file in the cut one's place.
TEST_F(OcrTextLayerWriting, CutFontDrawsLikeTheWholeFont) {
  const OcrLine line{{{"Agile-日本語", 100, 50, 600, 80}}, 100, 130, 700, 130, 80};
  auto written = write_ocr_text_layer(testing::in_process_pdfium(),
                                      *seal_job_document(fixture::make_pdf({fixture::Page{595, 842, 0, ""}})),
                                      {{{line}, 1, 595, 842, 1653, 2339}}, OcrProgressReporter{});
  ASSERT_TRUE(written) << written.error();
  const auto visible = [&](bool whole_font) {
    QPDF pdf;
    pdf.processMemoryFile("layer", reinterpret_cast<const char*>(written->data()), written->size());
    int layers = 0, fonts = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
      if (!object.isStream()) continue;
      if (object.getDict().hasKey("/Length1")) {  // the embedded font's file
        if (!whole_font) continue;
        object.replaceStreamData(std::string(ipa_gothic().begin(), ipa_gothic().end()), QPDFObjectHandle::newNull(),
                                 QPDFObjectHandle::newNull());
        object.getDict().replaceKey("/Length1",
                                    QPDFObjectHandle::newInteger(static_cast<long long>(ipa_gothic().size())));
        ++fonts;
        continue;
      }
      const auto data = object.getStreamData(qpdf_dl_generalized);
      std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      const auto at = text.find("3 Tr\nBT\n");
      if (at == std::string::npos) continue;
      text.replace(at, 4, "0 Tr");  // drawn instead of invisible
      object.replaceStreamData(text, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
      ++layers;
    }
    EXPECT_EQ(layers, 1);
    EXPECT_EQ(fonts, whole_font ? 1 : 0);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  };
  const Bytes cut_pdf = visible(false);
  const Bytes whole_pdf = visible(true);
  const Bytes pixels = testing::rendered_page(cut_pdf, 0, 1190, 1684);
  EXPECT_EQ(pixels, testing::rendered_page(whole_pdf, 0, 1190, 1684));
  EXPECT_GT(std::ranges::count(pixels, 0), 1000);  // something was drawn
  EXPECT_LT(cut_pdf.size() * 10, whole_pdf.size());
}

TEST_F(OcrTextLayerWriting, EveryCharacterReadsBackAsWritten) {
  const Bytes pdf = fixture::make_pdf({fixture::Page{595, 842, 0, ""}});
  // Hyphen and soft hyphen share a glyph; U+20B9F lies past the BMP.
  const OcrLine line{{{"well-known", 100, 50, 200, 20}, {"-sBlend", 320, 50, 150, 20},
                      {"soft\u00ADhyphen", 490, 50, 200, 20}, {"日本語", 710, 50, 120, 20},
                      {"\U00020B9F", 830, 50, 40, 20}},
                     100, 70, 870, 70, 24};
  auto written = write_ocr_text_layer(testing::in_process_pdfium(), *seal_job_document(pdf),
                                      {{{line}, 1, 595, 842, 1653, 2339}}, OcrProgressReporter{});
  ASSERT_TRUE(written) << written.error();
  const std::string expected = "well-known -sBlend soft\u00ADhyphen 日本語\U00020B9F";
  EXPECT_EQ(testing::page_text(*written, 0), expected);
  const testing::TempPdf file(*written);
  const auto text = testing::run_tool({"pdftotext", file.path, "-"});
  EXPECT_EQ(text.output, expected + "\n\n\f");
  const auto fonts = testing::run_tool({"pdffonts", file.path});
  EXPECT_NE(fonts.output.find("+IPAGothic                     CID TrueType      Identity-H       yes yes yes"),
            std::string::npos)
      << fonts.output;
  EXPECT_EQ(testing::run_tool({"qpdf", "--check", file.path}).exit_code, 0);
}

TEST_F(OcrTextLayerWriting, HelveticaWordsAreAsWideAsTheirBoxes) {
  const Bytes pdf = fixture::make_pdf({fixture::Page{595, 842, 0, ""}});
  // 80 and 160 pixels of a 1,653 pixel image of 595 pt: 28.8 and 57.6 pt,
  // about as Helvetica sets the words (2.278 and 4.335 em).
  const OcrLine line{{{"Hello", 100, 50, 80, 20}, {"wonderful", 200, 50, 160, 20}}, 100, 70, 360, 70, 20};
  auto written = write_ocr_text_layer(testing::in_process_pdfium(), *seal_job_document(pdf),
                                      {{{line}, 1, 595, 842, 1653, 2339}}, OcrProgressReporter{},
                                      OcrLayerFontFiles{"/nonexistent/font.ttf", "/nonexistent/font.ttf"});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(testing::page_text(*written, 0), "Hello wonderful");
  const testing::TempPdf file(*written);
  EXPECT_NE(testing::run_tool({"pdffonts", file.path}).output.find("Helvetica"), std::string::npos);
  const std::string boxes = testing::run_tool({"pdftotext", "-bbox", file.path, "-"}).output;
  for (const auto& [word, left, right] : {std::tuple{"Hello", 36.0, 64.8}, std::tuple{"wonderful", 72.0, 129.6}}) {
    const auto at = boxes.find(std::string(">") + word + "<");
    ASSERT_NE(at, std::string::npos) << boxes;
    const std::string entry = boxes.substr(boxes.rfind("<word", at), at - boxes.rfind("<word", at));
    const auto number = [&](const char* key) { return std::stod(entry.substr(entry.find(key) + std::strlen(key))); };
    EXPECT_NEAR(number("xMin=\""), left, 1.0) << entry;
    EXPECT_NEAR(number("xMax=\""), right, 1.0) << entry;
  }
}

// What the page helper is sent to write a layer comes back as it was sent,
// the cut font and a turned page's numbers bit for bit; bytes cut short or
// longer than written, and a word's code the font does not have, are refused.
TEST(OcrLayerWire, TheWritingTravelsWholeAndDamagedBytesAreRefused) {
  auto cut = make_ocr_layer_font(ipa_gothic(), {U'A', U'日'});
  ASSERT_TRUE(cut) << cut.error();
  const OcrLine line{{{"A日", 10, 20, 30, 40}, {"", -1, 0, 0, 0}}, 1, 2, 3, 4, 5.5f, -6};
  const std::vector<OcrPageResult> results = {{{line, line}, 7, 595.25f, 842, 1653, 2339, -1.0 / 3, 3, -100.5f, 1e-3f},
                                              {{}, 65535, 1, 1, 1, 1, 0}};
  for (const bool with_font : {true, false}) {
    SCOPED_TRACE(with_font);
    OcrLayerWriting writing{with_font ? std::optional(*cut) : std::nullopt, results};
    const Bytes bytes = encode_ocr_layer_writing(writing);
    auto back = decode_ocr_layer_writing(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->results, results);
    EXPECT_EQ(back->font.has_value(), with_font);
    if (with_font) {
      EXPECT_EQ(back->font->font_file, cut->font_file);
      EXPECT_EQ(back->font->to_unicode, cut->to_unicode);
      EXPECT_EQ(back->font->cid_to_gid, cut->cid_to_gid);
      EXPECT_EQ(back->font->codes, cut->codes);
      EXPECT_EQ(back->font->advances, cut->advances);
      EXPECT_EQ(back->font->left_bearings, cut->left_bearings);
      EXPECT_EQ(back->font->right_bearings, cut->right_bearings);
      EXPECT_EQ(back->font->name, cut->name);
      EXPECT_EQ(back->font->measures, cut->measures);
    }
    for (std::size_t size = 0; size < bytes.size(); size += with_font ? 97 : 1) {
      EXPECT_FALSE(decode_ocr_layer_writing(std::span(bytes).first(size))) << size;
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decode_ocr_layer_writing(longer));
  }
  OcrLayerFont unknown_code = *cut;
  unknown_code.codes[U'B'] = static_cast<std::uint32_t>(cut->advances.size());
  EXPECT_FALSE(decode_ocr_layer_writing(encode_ocr_layer_writing({unknown_code, results})));
  std::vector<OcrPageResult> no_such_turn = results;
  no_such_turn[1].quarter_turns = 4;
  EXPECT_FALSE(decode_ocr_layer_writing(encode_ocr_layer_writing({std::nullopt, no_such_turn})));
}

}  // namespace
}  // namespace velno
