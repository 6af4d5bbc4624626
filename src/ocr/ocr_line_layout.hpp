#pragma once
// Where the recognised words go in the invisible text layer. The words of a
// line share one font size and baseline, chosen so that the font's ascent
// and descent reach the line's ascender and descender lines; each word is
// stretched or squeezed so that it covers its box; a space follows a word that the next
// word of its line is to be read apart from, and none is written between two
// words whose touching characters are both Japanese, whose texts instead meet
// so that readers take them as one. Boxes found on a straightened image are
// carried back to the page through the inverse of the straightening turn, so
// the words of a turned scan lie along their turned lines.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/ocr_word.hpp"

namespace velno {

// Kana, kanji, CJK punctuation and symbols, full-width forms.
bool is_japanese_character(char32_t c);

// One word as the layer writes it: `text` (a space after it when one
// follows) at `font_size` points with the text matrix a b c d e f, which
// puts its origin at (e, f) on the page and runs it along its baseline.
struct OcrPlacedWord {
  std::u32string text;
  float font_size = 0;
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// What the layout needs of the layer's font, in em: the advance of a text,
// and how far the font reaches above and below its baseline.
using OcrTextWidth = std::function<float(std::u32string_view text)>;
struct OcrFontMetrics {
  OcrTextWidth width;
  float ascent = 0.8f;
  float descent = 0.2f;
};

// The page's words in order, blank words left out.
std::vector<OcrPlacedWord> ocr_place_words(const OcrPageResult& page, const OcrFontMetrics& font);

// Every character ocr_place_words writes for `results`, spaces included.
std::set<char32_t> ocr_layer_characters(const std::vector<OcrPageResult>& results);

}  // namespace velno
