// Where the text layer puts recognised words: pure geometry on made-up
// lines, with figures worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ocr/ocr_line_layout.hpp"

namespace velno {
namespace {

// A 500 × 500 pt page recognised as a 1,000 × 1,000 pixel image: half a
// point a pixel.
OcrPageResult page_of(std::vector<OcrLine> lines, double deskew_degrees = 0) {
  return {std::move(lines), 1, 500, 500, 1000, 1000, deskew_degrees};
}

// A horizontal line on y = 200 whose text reaches 32 pixels above it and 8
// below: 40 pixels (20 pt) in all.
OcrLine line_of(std::vector<OcrWord> words) { return {std::move(words), 100, 200, 900, 200, 32, 8}; }

OcrWord word(const char* text, float x, float width) { return {text, x, 170, width, 30}; }

// As IPA Gothic: half an em for Latin, a whole em for Japanese; four fifths
// of the em above the baseline, one below.
float width_em(std::u32string_view text) {
  float width = 0;
  for (const char32_t c : text) width += is_japanese_character(c) ? 1.0f : 0.5f;
  return width;
}
const OcrFontMetrics metrics{width_em, 0.8f, 0.2f};

struct Expected {
  std::u32string text;
  double e, f, a;  // origin, and the horizontal scale of an upright word
};

void expect_upright(const std::vector<OcrPlacedWord>& placed, const std::vector<Expected>& expected) {
  ASSERT_EQ(placed.size(), expected.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(placed[i].text, expected[i].text);
    EXPECT_FLOAT_EQ(placed[i].font_size, 20.0f);
    EXPECT_NEAR(placed[i].e, expected[i].e, 1e-6);
    EXPECT_NEAR(placed[i].f, expected[i].f, 1e-6);
    EXPECT_NEAR(placed[i].a, expected[i].a, 1e-6);
    EXPECT_NEAR(placed[i].b, 0, 1e-12);
    EXPECT_NEAR(placed[i].c, 0, 1e-12);
    EXPECT_NEAR(placed[i].d, 1, 1e-12);
  }
}

TEST(OcrLineLayout, WordsCoverTheirBoxesOnTheLinesBaseline) {
  // "ab" over 100 pixels (50 pt) at 20 pt: 2 × 0.5 em × 20 pt = 20 pt wide, so
  // stretched 2.5 times; a space follows it. "cd": 30 pt for 20.
  expect_upright(ocr_place_words(page_of({line_of({word("ab", 100, 100), word("cd", 300, 60)})}), metrics),
                 {{U"ab ", 50, 400, 2.5}, {U"cd", 150, 400, 1.5}});
}

TEST(OcrLineLayout, SpacesBetweenWordsButNotBetweenJapaneseOnes) {
  const struct {
    const char* name;
    std::vector<OcrWord> words;
    std::vector<Expected> placed;
  } cases[] = {
      // 東京 reaches 都 (100 pixels, 50 pt, for its 40 pt); 都 and PDF are read apart.
      {"Japanese, then Latin",
       {word("東京", 100, 80), word("都", 200, 40), word("PDF", 300, 90)},
       {{U"東京", 50, 400, 1.25}, {U"都 ", 100, 400, 1.0}, {U"PDF", 150, 400, 1.5}}},
      {"full-width forms and kana", {word("ＡＢ", 100, 80), word("かな", 200, 80)},
       {{U"ＡＢ", 50, 400, 1.25}, {U"かな", 100, 400, 1.0}}},
      // A gap under 0.15 of the text size (6 pixels) is widened for the space.
      {"a narrow gap", {word("ab", 100, 100), word("cd", 202, 60)},
       {{U"ab ", 50, 400, 2.4}, {U"cd", 101, 400, 1.5}}},
      // Blank words are left out; a word's own blank stands for the space.
      {"blank words and blanks of their own",
       {word("ab", 100, 100), word(" \u3000", 210, 20), word("cd ", 300, 60), word("ef", 400, 40)},
       {{U"ab ", 50, 400, 2.5}, {U"cd ", 150, 400, 1.0}, {U"ef", 200, 400, 1.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_upright(ocr_place_words(page_of({line_of(c.words)}), metrics), c.placed);
  }
}

TEST(OcrLineLayout, FontSizeAndBaselineSpanTheLinesText) {
  // A font reaching 0.88 em up and 0.12 down over a line reaching 30 pixels
  // up and 10 down: 40 pixels (20 pt), the baseline 10 - 0.12 × 40 = 5.2
  // pixels (2.6 pt) lower than the line's.
  OcrLine low = line_of({word("ab", 100, 100)});
  low.ascent = 30, low.descent = 10;
  OcrLine tiny = line_of({word("ab", 100, 100)});
  tiny.ascent = 1.5f, tiny.descent = 0.5f;  // 1 pt
  OcrLine unknown = line_of({word("ab", 100, 100), {"cd", 300, 150, 60, 50}});
  unknown.ascent = unknown.descent = 0;  // the tallest word above the baseline: 50 pixels
  const auto placed = ocr_place_words(page_of({low, tiny, unknown}), OcrFontMetrics{width_em, 0.88f, 0.12f});
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_FLOAT_EQ(placed[0].font_size, 20.0f);
  EXPECT_NEAR(placed[0].f, 400 - 2.6, 1e-6);
  EXPECT_FLOAT_EQ(placed[1].font_size, 4.0f);
  EXPECT_FLOAT_EQ(placed[2].font_size, 25.0f);
  EXPECT_FLOAT_EQ(placed[3].font_size, 25.0f);
  EXPECT_NEAR(placed[3].f, 400 + 0.12 * 25, 1e-6);  // the font's descent on the baseline
}

TEST(OcrLineLayout, StraightenedWordsGoBackOntoTheTurnedPage) {
  // The scan fell 2° to the right and was turned back by -2° about its
  // centre (500, 500). A word on the straightened baseline y = 500 from
  // x = 400 to 600 came from (400.061, 496.510) … (599.939, 503.490) of the
  // scan: on the page (y upwards) from (200.030, 251.745), 100 pt long,
  // falling 2°: its 20 pt stretched 5 times.
  const OcrLine line{{{"ab", 400, 470, 200, 30}}, 400, 500, 600, 500, 32, 8};
  const auto placed = ocr_place_words(page_of({line}, -2.0), metrics);
  ASSERT_EQ(placed.size(), 1u);
  const double turn = -2.0 * std::numbers::pi / 180;
  EXPECT_NEAR(placed[0].e, 200.030, 0.001);
  EXPECT_NEAR(placed[0].f, 251.745, 0.001);
  EXPECT_NEAR(placed[0].a, 5 * std::cos(turn), 1e-4);
  EXPECT_NEAR(placed[0].b, 5 * std::sin(turn), 1e-4);
  EXPECT_NEAR(placed[0].c, -std::sin(turn), 1e-4);
  EXPECT_NEAR(placed[0].d, std::cos(turn), 1e-4);
}

TEST(OcrLineLayout, WordsOfASlopingLineFollowItsBaseline) {
  // Tesseract's baseline of a scan left turned: from (0, 100) falling 35
  // pixels over 1,000. The word's box ends past its baseline's end by the
  // turn of half its letters' height (0.5 × 32 × sin 2.004° = 0.560 pixels).
  const OcrLine line{{{"ab", 100, 70, 200, 40}}, 0, 100, 1000, 135, 32, 8};
  const auto placed = ocr_place_words(page_of({line}), metrics);
  ASSERT_EQ(placed.size(), 1u);
  const double slope = std::atan(0.035);
  const double length = (200 - 0.560) / std::cos(slope) * 0.5;  // points
  EXPECT_NEAR(placed[0].e, 50, 1e-9);
  EXPECT_NEAR(placed[0].f, 500 - 103.5 * 0.5, 1e-9);
  EXPECT_NEAR(std::hypot(placed[0].a, placed[0].b) * 20, length, 0.001);
  EXPECT_NEAR(std::atan2(placed[0].b, placed[0].a), -slope, 1e-9);
}

TEST(OcrLineLayout, CharactersOfTheLayerIncludeTheSpacesWritten) {
  const OcrLine japanese = line_of({word("東京", 100, 80), word("都", 200, 40)});
  EXPECT_EQ(ocr_layer_characters({page_of({japanese})}), (std::set<char32_t>{U'東', U'京', U'都'}));
  const OcrLine latin = line_of({word("a-", 100, 80), word("\u00ADb", 200, 40)});
  EXPECT_EQ(ocr_layer_characters({page_of({japanese}), page_of({latin})}),
            (std::set<char32_t>{U' ', U'-', U'a', U'b', 0xAD, U'東', U'京', U'都'}));
}

TEST(OcrLineLayout, JapaneseCharacters) {
  for (const char32_t c : {U'あ', U'ア', U'ー', U'漢', U'々', U'、', U'。', U'Ａ', U'ｱ', U'㍿', char32_t{0x20B9F}}) {
    EXPECT_TRUE(is_japanese_character(c)) << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : {U'A', U'-', U'é', U'Ω', char32_t{0xAD}, U'€', U'한'}) {
    EXPECT_FALSE(is_japanese_character(c)) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace velno
