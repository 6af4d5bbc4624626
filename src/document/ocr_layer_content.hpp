#pragma once
// The operators that write a page's placed lines: each line one text object
// (BT … ET) in render mode 3 (neither filled nor stroked: found, selected and
// copied, never seen) with the line's text matrix, each run moved on to where
// it begins and spaced out over its box. On a tilted line each run without
// Japanese characters lies inside a marked span whose ActualText is the run's
// text, the space after it outside: readers that join text by baselines
// (poppler) read the word whole, where they would take its glyphs apart, and
// lay it where its glyphs lie. Japanese runs need none: a reader that takes
// their characters apart joins them again without a space.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/ocr_line_layout.hpp"

namespace velno {

// The hexadecimal digits a character is written with in the layer's font.
using OcrCharacterCode = std::function<std::string(char32_t c)>;

// The content for `lines`, the font named `font_name` (slash first).
std::string ocr_layer_content(const std::vector<OcrPlacedLine>& lines, std::string_view font_name,
                              const OcrCharacterCode& code);

}  // namespace velno
