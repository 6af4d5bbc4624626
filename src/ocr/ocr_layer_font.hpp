#pragma once
// The text layer's font (OcrLayerFont) made from a font file: the file cut
// down to the characters the layer writes, with a character code of its own
// for every character. The codes reach the glyphs through a code-to-glyph
// map and read back through a character map that lists each code once, so
// every character reads back as itself even where the font draws two
// characters with one glyph (as IPA Gothic draws "-" and the soft hyphen).
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helper_wire/ocr_layer_wire.hpp"

namespace velno {

// The font for `characters` (at most 65,535 of them) from the TrueType file
// `font_file`. Errors name what failed.
std::expected<OcrLayerFont, std::string> make_ocr_layer_font(std::span<const std::uint8_t> font_file,
                                                             const std::set<char32_t>& characters);

// The character map of codes 1 … n for `characters` in that order: code i
// reads as characters[i - 1] (UTF-16, so characters past U+FFFF as a pair).
std::string to_unicode_cmap(const std::vector<char32_t>& characters);

}  // namespace velno
