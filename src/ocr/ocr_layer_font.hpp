#pragma once
// The text layer's font: the font file cut down to the characters the layer
// writes, with a character code of its own for every character. The codes
// reach the glyphs through a code-to-glyph map and read back through a
// character map that lists each code once, so every character reads back as
// itself even where the font draws two characters with one glyph (as
// IPA Gothic draws "-" and the soft hyphen).
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ocr/font_subset.hpp"

namespace velno {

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

// The font for `characters` (at most 65,535 of them) from the TrueType file
// `font_file`. Errors name what failed.
std::expected<OcrLayerFont, std::string> make_ocr_layer_font(std::span<const std::uint8_t> font_file,
                                                             const std::set<char32_t>& characters);

// The character map of codes 1 … n for `characters` in that order: code i
// reads as characters[i - 1] (UTF-16, so characters past U+FFFF as a pair).
std::string to_unicode_cmap(const std::vector<char32_t>& characters);

}  // namespace velno
