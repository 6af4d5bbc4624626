#include "ocr/ocr_line_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/blank_text.hpp"
#include "engine/text_encoding.hpp"
#include "ocr/page_image.hpp"

namespace velno {
namespace {

constexpr float kMinFontSize = 4.0f;
// Of the line's ascent, how high up its letters a turned word's box reaches
// past its baseline's ends, taken on the average of letter shapes.
constexpr double kRiseOfLetters = 0.5;
// The least gap, in text sizes, between a word and the next one when a space
// lies between them: readers that find spaces by the gaps between words (as
// PDF.js does) need about a tenth.
constexpr double kMinSpacedGap = 0.15;

// A word of a line with the text the layer writes for it.
struct LineWord {
  const OcrWord* word = nullptr;
  std::u32string text;       // as recognised
  bool space_after = false;  // a space is written after it
  bool joined = false;       // it is read with the next word, without a space
};

std::vector<LineWord> line_words(const OcrLine& line) {
  std::vector<LineWord> words;
  for (const OcrWord& word : line.words) {
    if (is_blank(word.text)) continue;
    words.push_back({&word, utf8_to_utf32(word.text), false});
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const char32_t last = words[i].text.back();
    const char32_t first = words[i + 1].text.front();
    words[i].joined = is_japanese_character(last) && is_japanese_character(first);
    words[i].space_after = !words[i].joined && !is_unicode_white_space(last) && !is_unicode_white_space(first);
  }
  return words;
}

double wide(float value) { return static_cast<double>(value); }

struct Vec {
  double x = 0;
  double y = 0;
};

// Image pixels of the recognised image to points on the page (y upwards),
// through the inverse of the turn the image was given.
class PageMapping {
 public:
  explicit PageMapping(const OcrPageResult& page)
      : page_(page), turn_(page.image_width, page.image_height, page.deskew_degrees) {}

  Vec to_page(double x, double y) const {
    if (page_.deskew_degrees != 0) {
      const ImageTurn::Point source = turn_.source_of(x, y);
      x = source.x, y = source.y;
    }
    const double sx = static_cast<double>(page_.page_width_pt) / page_.image_width;
    const double sy = static_cast<double>(page_.page_height_pt) / page_.image_height;
    return {x * sx, static_cast<double>(page_.page_height_pt) - y * sy};
  }
  float points(float pixels) const {
    return pixels / static_cast<float>(page_.image_height) * page_.page_height_pt;
  }

 private:
  const OcrPageResult& page_;
  ImageTurn turn_;
};

// The line's baseline as y = y1 + slope (x - x1), in image pixels, moved
// down by `lower` pixels (across the line).
struct Baseline {
  double x1 = 0, y1 = 0, slope = 0, sin = 0;
  Baseline(const OcrLine& line, double lower) : x1(line.baseline_x1), y1(line.baseline_y1) {
    const double run = wide(line.baseline_x2) - wide(line.baseline_x1);
    if (run > 0) slope = (wide(line.baseline_y2) - wide(line.baseline_y1)) / run;
    const double angle = std::atan(slope);
    sin = std::sin(angle);
    y1 += lower / std::cos(angle);
  }
  double y_at(double x) const { return y1 + slope * (x - x1); }
};

// How far the line's text reaches above and below its baseline, in pixels;
// without measures, the tallest word above it.
std::pair<double, double> reach_of(const OcrLine& line) {
  if (line.ascent + line.descent > 0) return {wide(line.ascent), wide(line.descent)};
  float tallest = 0;
  for (const OcrWord& word : line.words) tallest = std::max(tallest, word.height);
  return {wide(tallest), 0.0};
}

void place_line(const OcrLine& line, const PageMapping& mapping, const OcrFontMetrics& font,
                std::vector<OcrPlacedWord>& out) {
  std::vector<LineWord> words = line_words(line);
  if (words.empty()) return;
  // The font's ascent and descent span the line's: the size, and the
  // baseline moved to where the font's descent meets the descender line.
  const auto [ascent, descent] = reach_of(line);
  const double font_em = wide(font.ascent) + wide(font.descent);
  const double size = font_em > 0 ? (ascent + descent) / font_em : ascent + descent;
  const Baseline baseline(line, descent - wide(font.descent) * size);
  // A word's box on a line that falls to the right begins at its baseline and
  // ends past it by the rise of its letters; on a rising line the other way.
  const double rise = kRiseOfLetters * ascent * baseline.sin;
  std::vector<std::pair<double, double>> spans;  // each word's start and end on its baseline (x)
  for (const LineWord& word : words) {
    const double start = wide(word.word->x) - std::min(0.0, rise);
    const double end = wide(word.word->x) + wide(word.word->width) - std::max(0.0, rise);
    spans.emplace_back(start, std::max(end, start + 1));
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    auto& [start, end] = spans[i];
    const double next = spans[i + 1].first;
    // Words read apart need a gap; joined ones reach the next word. Neither
    // runs into the next word where the boxes overlap.
    const double reach = words[i].joined ? next : std::min(end, next - kMinSpacedGap * size);
    end = std::max(reach, start + 1);
  }
  const float font_size = std::max(mapping.points(static_cast<float>(size)), kMinFontSize);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto [start, end] = spans[i];
    const Vec from = mapping.to_page(start, baseline.y_at(start));
    const Vec to = mapping.to_page(end, baseline.y_at(end));
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const double angle = std::atan2(to.y - from.y, to.x - from.x);
    const double natural = wide(font.width(words[i].text)) * wide(font_size);
    const double scale = natural > 0 ? length / natural : 1.0;
    OcrPlacedWord placed;
    placed.text = std::move(words[i].text);
    if (words[i].space_after) placed.text.push_back(U' ');
    placed.font_size = font_size;
    placed.a = scale * std::cos(angle);
    placed.b = scale * std::sin(angle);
    placed.c = -std::sin(angle);
    placed.d = std::cos(angle);
    placed.e = from.x;
    placed.f = from.y;
    out.push_back(std::move(placed));
  }
}

}  // namespace

bool is_japanese_character(char32_t c) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 9> kRanges = {{
      {0x2E80, 0x2FDF},    // CJK and Kangxi radicals
      {0x3000, 0x303F},    // CJK symbols and punctuation
      {0x3040, 0x30FF},    // hiragana, katakana
      {0x3190, 0x33FF},    // kanbun, katakana extensions, enclosed and compatibility forms
      {0x3400, 0x4DBF},    // ideographs, extension A
      {0x4E00, 0x9FFF},    // ideographs
      {0xF900, 0xFAFF},    // compatibility ideographs
      {0xFE30, 0xFE4F},    // compatibility forms
      {0xFF00, 0xFFEF},    // half-width and full-width forms
  }};
  if (c >= 0x20000 && c <= 0x3FFFF) return true;  // ideographs, later extensions
  return std::ranges::any_of(kRanges, [c](const auto& range) { return c >= range.first && c <= range.second; });
}

std::vector<OcrPlacedWord> ocr_place_words(const OcrPageResult& page, const OcrFontMetrics& font) {
  std::vector<OcrPlacedWord> placed;
  const PageMapping mapping(page);
  for (const OcrLine& line : page.lines) place_line(line, mapping, font, placed);
  return placed;
}

std::set<char32_t> ocr_layer_characters(const std::vector<OcrPageResult>& results) {
  std::set<char32_t> characters;
  for (const OcrPageResult& page : results) {
    for (const OcrLine& line : page.lines) {
      for (const LineWord& word : line_words(line)) {
        characters.insert(word.text.begin(), word.text.end());
        if (word.space_after) characters.insert(U' ');
      }
    }
  }
  return characters;
}

}  // namespace velno
