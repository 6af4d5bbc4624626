#pragma once
// Where the recognised text goes in the invisible text layer: each line is
// one text object whose text matrix is the line's baseline (its origin where
// the line's text begins, turned as the line runs, stretched by one
// horizontal scale for the whole line), so that readers that follow a text
// object or its baseline read the line whole. The words of a line share one
// font size, chosen so that the font's ascent and descent reach the line's
// ascender and descender lines. A line is written as runs: a word, or words
// whose touching characters are both Japanese, which readers take as one and
// which are laid at an even pitch across their boxes together (the
// recogniser's boxes for single Japanese characters are not that exact); the
// ink of each run begins where its box begins and it is spread over its box
// with a spacing between its characters, as far as readers still take them
// as one word; a space follows a run that the next is to be read apart from.
// The image is of the page as shown: lines are laid out there and carried
// into the page's own space through its rotation and the corner of its box.
// Boxes found on a straightened image are carried back to the page through
// the inverse of the straightening turn, so the lines of a turned scan lie
// along their turned lines. Every line is written along its baseline, level
// where that is level; on a page of level lines each has a horizontal scale
// of its own, on a page with a tilted line they share one (readers compare
// the places of lines in their text space), and as readers that join text by
// baselines (poppler) take the words of a tilted line apart, those lines are
// marked as tilted.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ocr_word.hpp"

namespace velno {

// Kana, kanji, CJK punctuation and symbols, full-width forms.
bool is_japanese_character(char32_t c);

// A run of a line as the layer writes it, in the line's text space (before
// its horizontal scale, which the text matrix holds).
struct OcrLayerRun {
  std::u32string text;      // its characters, a space after them when one follows
  double shift = 0;         // how far to move on from where the run before ended
  double char_spacing = 0;  // added to the advance of each of its characters
};

// One line as the layer writes it: `runs` at `font_size` points with the text
// matrix a b c d e f, which puts the line's origin at (e, f) in the page's
// own space and runs it along the line's baseline.
struct OcrPlacedLine {
  std::vector<OcrLayerRun> runs;
  float font_size = 0;
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool tilted = false;  // not level as shown: readers that join text by baselines break its words

  // Everything the line writes, spaces included.
  std::u32string text() const;
};

// What the layout needs of the layer's font, in em: the advance of a text,
// how far the font reaches above and below its baseline, and how far inside
// its advance a text's ink begins and ends (the first character's left side
// bearing, the last one's right; none: at its edges).
using OcrTextWidth = std::function<float(std::u32string_view text)>;
using OcrTextBearings = std::function<std::pair<float, float>(std::u32string_view text)>;
struct OcrFontMetrics {
  OcrTextWidth width;
  float ascent = 0.8f;
  float descent = 0.2f;
  OcrTextBearings bearings;
};

// The page's lines in order, blank words and lines without words left out.
std::vector<OcrPlacedLine> ocr_place_lines(const OcrPageResult& page, const OcrFontMetrics& font);

// Every character ocr_place_lines writes for `results`, spaces included.
std::set<char32_t> ocr_layer_characters(const std::vector<OcrPageResult>& results);

}  // namespace velno
