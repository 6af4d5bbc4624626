/*
 * Writes the text operators of an invisible OCR layer: each placed line becomes a text object with
 * its font, size and matrix, and each run becomes a TJ array that opens with its shift. Numbers
 * are formatted by number(), character codes come from the caller's code function, and ActualText
 * strings are encoded here as UTF-16BE hex.
 */
#include "document/ocr_layer_content.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velno {
namespace {

// A number as content streams write it: at most `decimals` places, no
// trailing zeros, never "-0".
std::string number(double value, int decimals) {
  char text[64];
  // number(1.5, 4) prints "1.5000" and is trimmed to "1.5", and number(-0.00001, 3) prints
  // "-0.000", is trimmed to "-0" and becomes "0". With 0 decimals there is no point, so "10" keeps
  // its zero.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

// The line's text as a PDF text string: UTF-16BE after a byte order mark,
// in hexadecimal.
std::string text_string(std::u32string_view text) {
  std::string hex = "<FEFF";
  const auto unit = [&hex](std::uint32_t u) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(u & 0xFFFFu));
    hex += digits;
  };
  for (const char32_t c : text) {
    if (c < 0x10000) {
      unit(c);
    } else {
      // U+1F600 gives the pair D83D DE00: 0x1F600 - 0x10000 = 0xF600, whose top ten bits are 0x3D
      // and low ten bits 0x200.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return hex + ">";
}

}  // namespace

std::string ocr_layer_content(const std::vector<OcrPlacedLine>& lines, std::string_view font_name,
                              const OcrCharacterCode& code) {
  // Render mode is written once for the whole stream, because BT and ET do not reset text state,
  // so every line stays invisible.
  std::string out = "3 Tr\n";
  // The last Tc written starts at 0, as the text state does, so Tc is written only when a run's
  // spacing differs at four decimals.
  double spacing = 0;
  const auto codes = [&code](std::u32string_view text) {
    std::string hex = "<";
    for (const char32_t c : text) hex += code(c);
    return hex + ">";
  };
  for (const OcrPlacedLine& line : lines) {
    out += "BT\n" + std::string(font_name) + " " + number(static_cast<double>(line.font_size), 4) + " Tf\n";
    out += number(line.a, 6) + " " + number(line.b, 6) + " " + number(line.c, 6) + " " + number(line.d, 6) + " " +
           number(line.e, 3) + " " + number(line.f, 3) + " Tm\n";
    for (const OcrLayerRun& run : line.runs) {
      if (number(run.char_spacing, 4) != number(spacing, 4)) {
        spacing = run.char_spacing;
        out += number(spacing, 4) + " Tc ";
      }
      // A move in thousandths of the text size, against the writing direction.
      const std::string shift = number(-run.shift * 1000 / static_cast<double>(line.font_size), 1);
      const std::string moved = shift != "0" ? "[" + shift + " " : "[";
      std::u32string_view text = run.text;
      // The trailing space is split off only for the span branch, to keep it outside the marked
      // content; the other branch writes run.text whole, space included.
      const bool spaced = !text.empty() && text.back() == U' ';
      if (spaced) text.remove_suffix(1);
      // A tilted run made only of a space is left empty after the split and takes the plain
      // branch.
      if (line.tilted && !text.empty() && std::ranges::none_of(text, is_japanese_character)) {
        out += "/Span << /ActualText " + text_string(text) + " >> BDC " + moved + codes(text) + "] TJ EMC\n";
        if (spaced) out += "[" + codes(U" ") + "] TJ\n";
      } else {
        out += moved + codes(run.text) + "] TJ\n";
      }
    }
    out += "ET\n";
  }
  return out;
}

}  // namespace velno
