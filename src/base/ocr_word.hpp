#pragma once
// What recognition finds on a page: words with their boxes, grouped in lines
// that carry the baseline and the size of their text, all in pixels of the
// recognised image (origin top left, y downwards).
#include <cstdint>
#include <string>
#include <vector>

namespace velno {

struct OcrWord {
  std::string text;  // as the recogniser returned it, not trimmed
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const OcrWord&) const = default;
};

// One line of text: its words in reading order, the baseline through two
// points, left to right, and how far the line's text reaches above the
// baseline (its ascender line) and below it (its descender line), which the
// words of the line share.
struct OcrLine {
  std::vector<OcrWord> words;
  float baseline_x1 = 0;
  float baseline_y1 = 0;
  float baseline_x2 = 0;
  float baseline_y2 = 0;
  float ascent = 0;
  float descent = 0;
  bool operator==(const OcrLine&) const = default;
};

// The lines of one recognised page, with what is needed to place them on it.
// The image is of the page as shown: its box, whose lower left corner is
// (box_left, box_bottom) in the page's own space, turned clockwise by
// `quarter_turns` (0..3), `page_width_pt` × `page_height_pt` as turned.
// `deskew_degrees` is the turn the image was given about its centre before
// recognition (0 when none), which the boxes are mapped back through.
struct OcrPageResult {
  std::vector<OcrLine> lines;
  std::uint32_t page_number = 1;
  float page_width_pt = 0;
  float page_height_pt = 0;
  std::uint32_t image_width = 1;
  std::uint32_t image_height = 1;
  double deskew_degrees = 0;
  std::uint32_t quarter_turns = 0;
  float box_left = 0;
  float box_bottom = 0;
  bool operator==(const OcrPageResult&) const = default;
};

}  // namespace velno
