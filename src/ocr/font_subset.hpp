#pragma once
// A TrueType font cut down to the characters a document uses (HarfBuzz's
// subsetter): the glyphs of those characters only, each at the glyph id it
// has in the whole font, and the font named as a subset ("ABCDEF+Name", the
// tag made from the characters kept).
#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/font_measures.hpp"

namespace velno {

struct FontSubset {
  std::vector<std::uint8_t> file;
  std::string postscript_name;
  // Every character asked for with its glyph id (0 where the font has no
  // glyph for it), that glyph's advance in em, and how far its ink lies inside
  // the advance on the left and on the right (its side bearings, in em; 0 for
  // a glyph without ink).
  struct Glyph {
    std::uint16_t id = 0;
    float advance = 0;
    float left = 0;
    float right = 0;
  };
  std::map<char32_t, Glyph> glyphs;
  FontMeasures measures;  // the whole font's
};

// Errors name what failed: a file that is not a font, a font that cannot be
// cut down.
std::expected<FontSubset, std::string> subset_font(std::span<const std::uint8_t> font_file,
                                                   const std::set<char32_t>& characters);

}  // namespace velno
