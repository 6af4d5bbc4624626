/*
 * Turns a font subset into the layer font. Each character kept gets code 1 to n in ascending
 * character order, with tables indexed by code: glyph ids as two big-endian bytes, advances and
 * both side bearings. Slot 0 holds zeros. A ToUnicode character map reads each code back as its
 * character.
 */
#include "ocr/ocr_layer_font.hpp"

#include <cstdio>

#include "ocr/font_subset.hpp"

namespace velno {
namespace {

// Codes are 16 bits and 0 is never given, so 65,535 characters at most.
constexpr std::size_t kMaxCodes = 0xFFFF;
constexpr std::size_t kEntriesPerBlock = 100;  // the most one bfchar block may hold

std::string hex4(std::uint32_t value) {
  char text[5];
  // Masked to 16 bits, so the text is always four hex digits.
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFFu));
  return text;
}

// A character as UTF-16 in hexadecimal, a pair of units past U+FFFF.
std::string utf16_hex(char32_t c) {
  if (c < 0x10000) return hex4(c);
  const char32_t v = c - 0x10000;
  // For U+1F600, v is 0xF600, giving D83D then DE00.
  return hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
}

}  // namespace

std::string to_unicode_cmap(const std::vector<char32_t>& characters) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // For 250 characters this writes blocks of 100, 100 and 50.
  for (std::size_t start = 0; start < characters.size(); start += kEntriesPerBlock) {
    const std::size_t end = std::min(characters.size(), start + kEntriesPerBlock);
    cmap += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t i = start; i < end; ++i) {
      // Index i carries code i + 1, matching the codes make_ocr_layer_font gives.
      cmap += "<" + hex4(static_cast<std::uint32_t>(i + 1)) + "> <" + utf16_hex(characters[i]) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return cmap;
}

std::expected<OcrLayerFont, std::string> make_ocr_layer_font(std::span<const std::uint8_t> font_file,
                                                             const std::set<char32_t>& characters) {
  // An empty set is refused, not turned into a font with no codes.
  if (characters.empty()) return std::unexpected(std::string("no characters to write"));
  if (characters.size() > kMaxCodes) {
    return std::unexpected("too many different characters for one font: " + std::to_string(characters.size()));
  }
  auto subset = subset_font(font_file, characters);
  if (!subset) return std::unexpected(subset.error());

  OcrLayerFont font;
  font.font_file = std::move(subset->file);
  font.name = std::move(subset->postscript_name);
  font.measures = subset->measures;
  // The leading zero entries fill code 0, so each table is indexed by code directly.
  font.cid_to_gid.assign(2, 0);
  font.advances.assign(1, 0);
  font.left_bearings.assign(1, 0);
  font.right_bearings.assign(1, 0);
  std::vector<char32_t> ordered;
  // The map iterates in ascending character order, so codes, table entries and `ordered` stay
  // aligned. Characters whose glyph id is 0 still get a code.
  for (const auto& [c, glyph] : subset->glyphs) {
    ordered.push_back(c);
    font.codes[c] = static_cast<std::uint32_t>(ordered.size());
    font.cid_to_gid.push_back(static_cast<std::uint8_t>(glyph.id >> 8));
    font.cid_to_gid.push_back(static_cast<std::uint8_t>(glyph.id & 0xFFu));
    font.advances.push_back(glyph.advance);
    font.left_bearings.push_back(glyph.left);
    font.right_bearings.push_back(glyph.right);
  }
  font.to_unicode = to_unicode_cmap(ordered);
  return font;
}

}  // namespace velno
