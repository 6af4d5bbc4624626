#pragma once
// What the text layer's writing needs, as the bytes of a document operation
// (DocumentOperationKind::add_text_layer): the font cut, when there is one,
// and the recognised pages' results. The program writes them; the page
// helper, which adds the words with PDFium, reads them.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/font_measures.hpp"
#include "base/ocr_word.hpp"

namespace velno {

// The text layer's font: the font file cut down to the characters the layer
// writes, with a character code of its own for every character (made by
// ocr/ocr_layer_font.hpp).
struct OcrLayerFont {
  std::vector<std::uint8_t> font_file;  // the subset, glyph ids as in the whole font
  std::string name;                     // its PostScript name, "ABCDEF+Name"
  FontMeasures measures;                // the whole font's
  std::string to_unicode;               // the character map (a ToUnicode CMap)
  std::vector<std::uint8_t> cid_to_gid; // two bytes a code, big-endian; code 0 unused
  std::map<char32_t, std::uint32_t> codes;  // character → code, 1 … in character order
  std::vector<float> advances;              // code → advance in em
  std::vector<float> left_bearings;         // code → where its ink begins inside its advance, em
  std::vector<float> right_bearings;        // code → how far before the advance's end its ink ends, em

  // The advance of `text` in em.
  float width_of(std::u32string_view text) const;
  // The left bearing of its first character and the right one of its last, in em.
  std::pair<float, float> bearings_of(std::u32string_view text) const;
};

struct OcrLayerWriting {
  std::optional<OcrLayerFont> font;  // none: the words are written in Helvetica
  std::vector<OcrPageResult> results;
};

std::vector<std::uint8_t> encode_ocr_layer_writing(const OcrLayerWriting& writing);
// None when the bytes are damaged (cut short, too long, or not what was written).
std::optional<OcrLayerWriting> decode_ocr_layer_writing(std::span<const std::uint8_t> bytes);

}  // namespace velno
