#pragma once
// One recognised word and its box in pixels of the recognised image (origin
// top left, y downwards).
#include <string>

namespace velno {

struct OcrWord {
  std::string text;  // as the recogniser returned it, not trimmed
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const OcrWord&) const = default;
};

}  // namespace velno
