// Where the text layer puts recognised lines: pure geometry on made-up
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
const OcrFontMetrics metrics{width_em, 0.8f, 0.2f, {}};

// Where each run of a line begins and where its last character ends, in
// points along the line from its origin, following the text state as a
// reader does: the shift, then each character's advance and the spacing
// after it (which only moves the pen on after the last).
std::vector<std::pair<double, double>> run_extents(const OcrPlacedLine& line) {
  const double scale = std::hypot(line.a, line.b);
  const double size = line.font_size;
  std::vector<std::pair<double, double>> extents;
  double pen = 0;
  for (const OcrLayerRun& run : line.runs) {
    pen += run.shift;
    const double start = pen;
    std::u32string_view text = run.text;
    const bool spaced = !text.empty() && text.back() == U' ';
    if (spaced) text.remove_suffix(1);
    pen += static_cast<double>(width_em(text)) * size + static_cast<double>(text.size() - 1) * run.char_spacing;
    extents.emplace_back(start * scale, pen * scale);
    pen += run.char_spacing;
    if (spaced) pen += static_cast<double>(width_em(U" ")) * size + run.char_spacing;
  }
  return extents;
}

struct Expected {
  std::u32string text;
  double start, end;  // points from the page's left edge
};

void expect_level_line(const OcrPlacedLine& line, const std::vector<Expected>& runs, double baseline = 400) {
  EXPECT_FALSE(line.tilted);
  EXPECT_FLOAT_EQ(line.font_size, 20.0f);
  EXPECT_NEAR(line.b, 0, 1e-12);
  EXPECT_NEAR(line.c, 0, 1e-12);
  EXPECT_NEAR(line.d, 1, 1e-12);
  EXPECT_NEAR(line.f, baseline, 1e-9);
  const auto extents = run_extents(line);
  ASSERT_EQ(line.runs.size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(line.runs[i].text, runs[i].text);
    EXPECT_NEAR(line.e + extents[i].first, runs[i].start, 1e-6);
    EXPECT_NEAR(line.e + extents[i].second, runs[i].end, 1e-6);
  }
}

TEST(OcrLineLayout, RunsBeginAtTheirBoxesAndSpreadOverThem) {
  const struct {
    const char* name;
    std::vector<OcrWord> words;
    std::vector<Expected> runs;
    double scale;  // the line's: its boxes over the text's own width
  } cases[] = {
      // "ab" over 50 pt and "cd" over 48 pt, each 20 pt of text: the line is
      // stretched 2.45 times and each run spread over its box.
      {"Latin words", {word("ab", 100, 100), word("cd", 300, 96)}, {{U"ab ", 50, 100}, {U"cd", 150, 198}}, 2.45},
      // 東京 and 都 touch and are read as one, spread evenly over both boxes;
      // a space lies between 都 and PDF.
      {"Japanese, then Latin",
       {word("東京", 100, 80), word("都", 200, 40), word("PDF", 300, 70)},
       {{U"東京都 ", 50, 120}, {U"PDF", 150, 185}},
       105.0 / 90},
      {"full-width forms and kana", {word("ＡＢ", 100, 80), word("かな", 200, 80)}, {{U"ＡＢかな", 50, 140}}, 90.0 / 80},
      // A gap under 0.15 of the text size (6 pixels) is widened for the space.
      {"a narrow gap", {word("ab", 100, 100), word("cd", 202, 96)}, {{U"ab ", 50, 98}, {U"cd", 101, 149}}, 2.4},
      {"a blank word", {word("ab", 100, 100), word(" \u3000", 210, 20), word("cd", 300, 100)},
       {{U"ab ", 50, 100}, {U"cd", 150, 200}},
       2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = ocr_place_lines(page_of({line_of(c.words)}), metrics);
    ASSERT_EQ(lines.size(), 1u);
    expect_level_line(lines[0], c.runs);
    EXPECT_NEAR(lines[0].a, c.scale, 1e-6);
  }
  // A word's own blank stands for the space.
  const auto own = ocr_place_lines(page_of({line_of({word("ab ", 100, 100), word("cd", 300, 100)})}), metrics);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].text(), U"ab cd");
}

TEST(OcrLineLayout, TheInkOfARunCoversItsBox) {
  // Glyphs whose ink lies a tenth of an em inside their advance on either
  // side: 東京都 (60 pt of advances, 56 of ink) over its box of 70 pt is
  // stretched 1.25 times, its first advance beginning 2.5 pt before the box,
  // its last ending 2.5 pt after it, so that the characters' cells fall where
  // the scan's are.
  const OcrFontMetrics inked{width_em, 0.8f, 0.2f, [](std::u32string_view) { return std::pair{0.1f, 0.1f}; }};
  const auto lines = ocr_place_lines(page_of({line_of({word("東京", 100, 80), word("都", 200, 40)})}), inked);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].a, 1.25, 1e-6);
  EXPECT_NEAR(lines[0].e, 50, 1e-9);
  const auto extents = run_extents(lines[0]);
  ASSERT_EQ(extents.size(), 1u);
  EXPECT_NEAR(lines[0].e + extents[0].first, 47.5, 1e-6);
  EXPECT_NEAR(lines[0].e + extents[0].second, 122.5, 1e-6);
}

TEST(OcrLineLayout, RunsStayWordsForReaders) {
  // "ab" is 20 pt of text over a box of 30 pt: a spacing of 10 pt between
  // its letters would make readers take them for two words, so it stops at
  // 0.08 of the size; "ijklmnopqr", 100 pt over 40, stops at -0.18. Each
  // still begins at its box.
  const auto lines = ocr_place_lines(
      page_of({line_of({word("wxyz", 100, 160), word("ab", 300, 60), word("ijklmnopqr", 400, 80)})}), metrics);
  ASSERT_EQ(lines.size(), 1u);
  const OcrPlacedLine& line = lines[0];
  const double scale = line.a;
  EXPECT_NEAR(scale, 150.0 / 160, 1e-9);
  ASSERT_EQ(line.runs.size(), 3u);
  EXPECT_NEAR(line.runs[1].char_spacing * std::max(scale, 1.0), 0.08 * 20, 1e-9);
  EXPECT_NEAR(line.runs[2].char_spacing * std::max(scale, 1.0), -0.18 * 20, 1e-9);
  const auto extents = run_extents(line);
  EXPECT_NEAR(line.e + extents[1].first, 150, 1e-9);
  EXPECT_NEAR(line.e + extents[2].first, 200, 1e-9);
  EXPECT_NEAR(line.e + extents[1].second, 150 + (20 + 1.6) * scale, 1e-9);  // short of its box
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
  const auto placed = ocr_place_lines(page_of({low, tiny, unknown}), OcrFontMetrics{width_em, 0.88f, 0.12f, {}});
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_FLOAT_EQ(placed[0].font_size, 20.0f);
  EXPECT_NEAR(placed[0].f, 400 - 2.6, 1e-6);
  EXPECT_FLOAT_EQ(placed[1].font_size, 4.0f);
  EXPECT_FLOAT_EQ(placed[2].font_size, 25.0f);
  EXPECT_NEAR(placed[2].f, 400 + 0.12 * 25, 1e-6);  // the font's descent on the baseline
  // Lines without words are left out.
  EXPECT_TRUE(ocr_place_lines(page_of({line_of({word(" ", 100, 10)})}), metrics).empty());
}

// The point of the scan that the straightened image's (x, y) came from, on
// the page (points, y upwards), after a turn of `degrees` about the centre.
std::pair<double, double> scanned_at(double x, double y, double degrees) {
  const double t = degrees * std::numbers::pi / 180;
  const double sx = std::cos(t) * (x - 500) + std::sin(t) * (y - 500) + 500;
  const double sy = std::cos(t) * (y - 500) - std::sin(t) * (x - 500) + 500;
  return {sx / 2, 500 - sy / 2};
}

TEST(OcrLineLayout, StraightenedLinesGoBackOntoTheTurnedPage) {
  // The scan fell 2° to the right and was turned back by -2° about its
  // centre. A line straightened on y = 500 from x = 100 to 900 came from a
  // line 400 pt long falling 2° on the page, and is written along it: its
  // 40 pt of text stretched 10 times. Turned back by only 0.1°, it is
  // written along its baseline too.
  for (const double degrees : {-2.0, -0.1}) {
    SCOPED_TRACE(degrees);
    const OcrLine line{{{"abcd", 100, 470, 800, 30}}, 100, 500, 900, 500, 32, 8};
    const auto lines = ocr_place_lines(page_of({line}, degrees), metrics);
    ASSERT_EQ(lines.size(), 1u);
    const OcrPlacedLine& placed = lines[0];
    const auto [x1, y1] = scanned_at(100, 500, degrees);
    const auto [x2, y2] = scanned_at(900, 500, degrees);
    EXPECT_NEAR(placed.e, x1, 1e-9);
    EXPECT_TRUE(placed.tilted);
    EXPECT_NEAR(placed.f, y1, 1e-9);
    const double angle = degrees * std::numbers::pi / 180;
    const double scale = std::hypot(x2 - x1, y2 - y1) / 40;
    EXPECT_NEAR(placed.a, scale * std::cos(angle), 1e-9);
    EXPECT_NEAR(placed.b, scale * std::sin(angle), 1e-9);
    EXPECT_NEAR(placed.c, -std::sin(angle), 1e-9);
    EXPECT_NEAR(placed.d, std::cos(angle), 1e-9);
    ASSERT_EQ(placed.runs.size(), 1u);
    EXPECT_NEAR(placed.runs[0].char_spacing, 0, 1e-9);
  }
}

TEST(OcrLineLayout, OnATurnedPageEveryLineFollowsItsBaseline) {
  // Beside the long line turned back by -2°, a short one ("ab" over 40 pt
  // rises by 1.4 pt, less than a quarter of its size) is written along its
  // turned baseline too, and both with one horizontal scale: 440 pt of boxes
  // over 60 pt of text.
  const OcrLine long_line{{{"abcd", 100, 470, 800, 30}}, 100, 500, 900, 500, 32, 8};
  const OcrLine short_line{{{"ab", 100, 570, 80, 30}}, 100, 600, 180, 600, 32, 8};
  const auto lines = ocr_place_lines(page_of({long_line, short_line}, -2.0), metrics);
  ASSERT_EQ(lines.size(), 2u);
  const double turn = -2.0 * std::numbers::pi / 180;
  for (const OcrPlacedLine& line : lines) {
    EXPECT_TRUE(line.tilted);
    EXPECT_NEAR(std::atan2(line.b, line.a), turn, 1e-9);
    EXPECT_NEAR(std::hypot(line.a, line.b), 440.0 / 60, 1e-6);
  }
  const auto [x, y] = scanned_at(100, 600, -2.0);
  EXPECT_NEAR(lines[1].e, x, 1e-9);
  EXPECT_NEAR(lines[1].f, y, 1e-9);
}

TEST(OcrLineLayout, LinesOfASlopingScanFollowTheirBaseline) {
  // Tesseract's baseline of a scan left turned: from (0, 100) falling 35
  // pixels over 1,000. The word's box ends past its baseline's end by the
  // turn of half its letters' height (0.5 × 32 × sin 2.004° = 0.560 pixels).
  const OcrLine line{{{"abcd", 100, 70, 800, 40}}, 0, 100, 1000, 135, 32, 8};
  const auto lines = ocr_place_lines(page_of({line}), metrics);
  ASSERT_EQ(lines.size(), 1u);
  const double slope = std::atan(0.035);
  const double length = (800 - 0.560) / std::cos(slope) * 0.5;  // points
  EXPECT_TRUE(lines[0].tilted);
  EXPECT_NEAR(lines[0].e, 50, 1e-9);
  EXPECT_NEAR(lines[0].f, 500 - 103.5 * 0.5, 1e-9);
  EXPECT_NEAR(std::hypot(lines[0].a, lines[0].b) * 40, length, 0.001);
  EXPECT_NEAR(std::atan2(lines[0].b, lines[0].a), -slope, 1e-9);
}

TEST(OcrLineLayout, LinesGoIntoThePagesOwnSpaceThroughItsRotationAndBox) {
  // A page shown 400 × 600 pt, recognised as 800 × 1,200 pixels; its box's
  // corner at 100, -50. Shown, the line begins 50 pt from the left and its
  // baseline lies 400 pt up, running to the right. Turned back: /Rotate 90
  // shows the page's own left edge at the top, so the line runs up the page
  // from x = 100 + 600 - 400, y = -50 + 50; and so on.
  const OcrLine line{{{"abcd", 100, 370, 600, 30}}, 100, 400, 700, 400, 32, 8};
  const struct {
    std::uint32_t quarter_turns;
    double x, y;        // where the line begins in the page's own space
    double along_x, along_y;  // the way it runs there
  } cases[] = {
      {0, 100 + 50, -50 + 400, 1, 0},
      {1, 100 + 600 - 400, -50 + 50, 0, 1},
      {2, 100 + 400 - 50, -50 + 600 - 400, -1, 0},
      {3, 100 + 400, -50 + 400 - 50, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quarter_turns);
    OcrPageResult page{{line}, 1, 400, 600, 800, 1200, 0, c.quarter_turns, 100, -50};
    // The font's descent on the line's descender line: the baseline as drawn.
    const auto placed = ocr_place_lines(page, OcrFontMetrics{width_em, 0.8f, 0.2f, {}});
    ASSERT_EQ(placed.size(), 1u);
    const OcrPlacedLine& p = placed[0];
    EXPECT_FALSE(p.tilted);
    EXPECT_NEAR(p.e, c.x, 1e-9);
    EXPECT_NEAR(p.f, c.y, 1e-9);
    const double scale = std::hypot(p.a, p.b);
    EXPECT_NEAR(p.a / scale, c.along_x, 1e-12);
    EXPECT_NEAR(p.b / scale, c.along_y, 1e-12);
    // Upright to the line: its ascent away from the page's shown bottom.
    EXPECT_NEAR(p.c, -c.along_y, 1e-12);
    EXPECT_NEAR(p.d, c.along_x, 1e-12);
  }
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
