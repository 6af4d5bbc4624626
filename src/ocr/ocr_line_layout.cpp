#include "ocr/ocr_line_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "base/blank_text.hpp"
#include "base/text_encoding.hpp"
#include "ocr/page_image.hpp"

namespace velno {
namespace {

constexpr float kMinFontSize = 4.0f;
// Of the line's ascent, how high up its letters a turned word's box reaches
// past its baseline's ends, taken on the average of letter shapes.
constexpr double kRiseOfLetters = 0.5;
// The least gap, in text sizes, between a run and the next one when a space
// lies between them: readers that find spaces by the gaps between words (as
// PDF.js does) need about a tenth.
constexpr double kMinSpacedGap = 0.15;
// A line that rises or falls by less than this over its length, in points,
// is level: its baseline is level in the image but for rounding.
constexpr double kLevelDrift = 1e-6;
// The most and the least spacing between the characters of a run, in text
// sizes on the page: readers take letters further apart than a tenth of the
// size as separate words (PDF.js, poppler and MuPDF alike), and letters that
// overlap by a fifth as the end of a word.
constexpr double kMostCharSpacing = 0.08;
constexpr double kLeastCharSpacing = -0.18;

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

// Image pixels of the recognised image to points on the page as shown (y
// upwards, from the lower left corner of what is shown), through the inverse
// of the turn the image was given.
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

// Words read together, and where their boxes begin and end on the baseline
// (x, image pixels).
struct Run {
  std::u32string text;
  bool space_after = false;
  double start = 0;
  double end = 0;
};

// A word's box on a line that falls to the right begins at its baseline and
// ends past it by the `rise` of its letters; on a rising line the other way.
// Runs read apart keep a gap between them, even where their boxes overlap.
std::vector<Run> runs_of(const std::vector<LineWord>& words, double rise, double size) {
  std::vector<Run> runs;
  bool joining = false;
  for (const LineWord& word : words) {
    const double start = wide(word.word->x) - std::min(0.0, rise);
    const double end = wide(word.word->x) + wide(word.word->width) - std::max(0.0, rise);
    if (joining) {
      runs.back().text += word.text;
      runs.back().end = std::max(runs.back().end, end);
    } else {
      runs.push_back({word.text, false, start, end});
    }
    runs.back().space_after = word.space_after;
    joining = word.joined;
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    double end = runs[i].end;
    if (i + 1 < runs.size()) end = std::min(end, runs[i + 1].start - kMinSpacedGap * size);
    runs[i].end = std::max(end, runs[i].start + 1);
  }
  return runs;
}

// Where a run lies along the line's baseline on the page, in points, and how
// the font sets its characters, in the line's text space: all their advances,
// where their ink begins and how wide it is.
struct RunSpan {
  double start = 0;
  double length = 0;
  double advance = 0;
  double lead = 0;
  double ink = 0;
};

// A line measured on the page as shown, before its horizontal scale is chosen.
struct MeasuredLine {
  std::vector<Run> runs;
  std::vector<RunSpan> spans;
  float font_size = 0;
  Vec origin;
  Vec along{1, 0};  // the direction of its baseline
  bool tilted = false;
  double lengths = 0;  // of its runs' boxes
  double inks = 0;     // of its runs' ink in the font
};

std::optional<MeasuredLine> measure_line(const OcrLine& line, const PageMapping& mapping, const OcrFontMetrics& font) {
  const std::vector<LineWord> words = line_words(line);
  if (words.empty()) return std::nullopt;
  // The font's ascent and descent span the line's: the size, and the
  // baseline moved to where the font's descent meets the descender line.
  const auto [ascent, descent] = reach_of(line);
  const double font_em = wide(font.ascent) + wide(font.descent);
  const double size = font_em > 0 ? (ascent + descent) / font_em : ascent + descent;
  const Baseline baseline(line, descent - wide(font.descent) * size);

  MeasuredLine measured;
  measured.runs = runs_of(words, kRiseOfLetters * ascent * baseline.sin, size);
  measured.font_size = std::max(mapping.points(static_cast<float>(size)), kMinFontSize);
  const double font_size = wide(measured.font_size);
  const auto on_page = [&](double x) { return mapping.to_page(x, baseline.y_at(x)); };
  const Vec first = on_page(measured.runs.front().start);
  const Vec last = on_page(measured.runs.back().end);
  // The origin where the line begins, the line along its baseline.
  measured.origin = first;
  const double length = std::hypot(last.x - first.x, last.y - first.y);
  measured.tilted = std::abs(last.y - first.y) >= kLevelDrift && length > 0;
  if (measured.tilted) measured.along = {(last.x - first.x) / length, (last.y - first.y) / length};
  const Vec& origin = measured.origin;
  const Vec& along = measured.along;
  const auto distance = [&](const Vec& p) { return (p.x - origin.x) * along.x + (p.y - origin.y) * along.y; };
  for (const Run& run : measured.runs) {
    RunSpan span;
    span.start = distance(on_page(run.start));
    span.length = distance(on_page(run.end)) - span.start;
    span.advance = wide(font.width(run.text)) * font_size;
    const auto [left, right] = font.bearings ? font.bearings(run.text) : std::pair{0.0f, 0.0f};
    span.lead = wide(left) * font_size;
    span.ink = std::max(span.advance - span.lead - wide(right) * font_size, 0.0);
    measured.lengths += span.length;
    measured.inks += span.ink;
    measured.spans.push_back(span);
  }
  return measured;
}

// The horizontal scale that sets text of `inks` over boxes of `lengths`.
double scale_for(double lengths, double inks) { return inks > 0 && lengths > 0 ? lengths / inks : 1.0; }

// The line with the horizontal scale `scale`: its runs moved on to their
// boxes and spread over them.
OcrPlacedLine set_line(const MeasuredLine& measured, double scale, const OcrFontMetrics& font) {
  OcrPlacedLine placed;
  placed.font_size = measured.font_size;
  placed.tilted = measured.tilted;
  const double font_size = wide(measured.font_size);
  const double most = kMostCharSpacing * font_size / std::max(scale, 1.0);
  const double least = kLeastCharSpacing * font_size / std::max(scale, 1.0);
  double pen = 0;
  for (std::size_t i = 0; i < measured.runs.size(); ++i) {
    const RunSpan& span = measured.spans[i];
    OcrLayerRun run;
    run.text = measured.runs[i].text;
    const double start = span.start / scale;
    // The spacing lies between its characters (and after the last, where it
    // only moves the pen on): the ink of the first character begins where
    // the box does, the last one's ends where it does.
    const auto count = static_cast<double>(run.text.size());
    run.shift = start - span.lead - pen;
    if (count > 1) run.char_spacing = std::clamp((span.length / scale - span.ink) / (count - 1), least, most);
    pen = start - span.lead + span.advance + count * run.char_spacing;
    if (measured.runs[i].space_after) {
      run.text.push_back(U' ');
      pen += wide(font.width(U" ")) * font_size + run.char_spacing;
    }
    placed.runs.push_back(std::move(run));
  }
  const Vec& along = measured.along;
  placed.a = scale * along.x;
  placed.b = scale * along.y;
  placed.c = -along.y;
  placed.d = along.x;
  placed.e = measured.origin.x;
  placed.f = measured.origin.y;
  return placed;
}

// The page as shown to the page's own space: the page's rotation turned
// back, its box's corner added. Shown points (u, v) go to (a u + c v + e,
// b u + d v + f).
struct Placement {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
Placement shown_to_own(const OcrPageResult& page) {
  const double width = wide(page.page_width_pt);
  const double height = wide(page.page_height_pt);
  const double left = wide(page.box_left);
  const double bottom = wide(page.box_bottom);
  switch (page.quarter_turns % 4) {
    case 1:
      return {0, 1, -1, 0, left + height, bottom};
    case 2:
      return {-1, 0, 0, -1, left + width, bottom + height};
    case 3:
      return {0, -1, 1, 0, left, bottom + width};
    default:
      return {1, 0, 0, 1, left, bottom};
  }
}

// The line's text matrix followed by `to`.
void place(OcrPlacedLine& line, const Placement& to) {
  const auto [a, b, c, d, e, f] = std::array{line.a, line.b, line.c, line.d, line.e, line.f};
  line.a = a * to.a + b * to.c;
  line.b = a * to.b + b * to.d;
  line.c = c * to.a + d * to.c;
  line.d = c * to.b + d * to.d;
  line.e = e * to.a + f * to.c + to.e;
  line.f = e * to.b + f * to.d + to.f;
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

std::u32string OcrPlacedLine::text() const {
  std::u32string text;
  for (const OcrLayerRun& run : runs) text += run.text;
  return text;
}

std::vector<OcrPlacedLine> ocr_place_lines(const OcrPageResult& page, const OcrFontMetrics& font) {
  const PageMapping mapping(page);
  // A page of level lines gives each a horizontal scale of its own. On a
  // page with a tilted line they share one scale: PDF.js tells where a line
  // ends by comparing the place of the next one with it, in the next one's
  // text space, divided by its horizontal scale, so a level line after a
  // tilted one, or tilted lines of different scales, can run into each other
  // there.
  std::vector<MeasuredLine> measured;
  for (const OcrLine& line : page.lines) {
    if (auto one = measure_line(line, mapping, font)) measured.push_back(std::move(*one));
  }
  const bool tilted = std::ranges::any_of(measured, [](const MeasuredLine& line) { return line.tilted; });
  double lengths = 0;
  double inks = 0;
  for (const MeasuredLine& line : measured) {
    lengths += line.lengths;
    inks += line.inks;
  }
  const Placement to_own = shown_to_own(page);
  std::vector<OcrPlacedLine> placed;
  for (const MeasuredLine& line : measured) {
    placed.push_back(set_line(line, tilted ? scale_for(lengths, inks) : scale_for(line.lengths, line.inks), font));
    place(placed.back(), to_own);
  }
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
