#pragma once
// A font's measures as a PDF font descriptor states them.
#include <array>

namespace velno {

// How far a font reaches about its baseline, in em, as a PDF font descriptor
// states it: its ascent above the baseline, its descent below it (negative),
// the height of its capitals, the box every glyph fits in (left, bottom,
// right, top), and its slant in degrees (counter-clockwise).
struct FontMeasures {
  float ascent = 0.8f;
  float descent = -0.2f;
  float cap_height = 0.7f;
  std::array<float, 4> box{0, -0.2f, 1, 0.8f};
  float italic_angle = 0;
  bool operator==(const FontMeasures&) const = default;
};

}  // namespace velno
