/*
 * Cuts a font down to a set of characters with HarfBuzz. subset_font maps each character to its
 * glyph and records the advance and side bearings in ems. It asks the subsetter to keep those code
 * points with glyph ids unchanged, leaving out hinting and the tables in kDroppedTables. It then
 * rebuilds the result with a new 'name' table whose PostScript name is subset_tag's six letters,
 * '+', and the original PostScript name. measures_of adds the uncut face's vertical measures and
 * bounding box.
 */
#include "ocr/font_subset.hpp"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <array>
#include <cstdint>
#include <memory>

namespace velno {
namespace {

// Lets std::unique_ptr release a HarfBuzz object with its own destroy function, so every early
// return frees what was made so far.
template <class T, void (*Destroy)(T*)>
struct HbDeleter {
  void operator()(T* object) const { Destroy(object); }
};
using Blob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using Font = std::unique_ptr<hb_font_t, HbDeleter<hb_font_t, hb_font_destroy>>;
using Input = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;

// Tables a text layer never needs: glyph substitution and positioning (whose
// closure would pull in more glyphs), vertical metrics, hinting programs.
constexpr std::array<hb_tag_t, 11> kDroppedTables = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
    HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('v', 'h', 'e', 'a'),
    HB_TAG('v', 'm', 't', 'x'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('D', 'S', 'I', 'G'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('h', 'd', 'm', 'x')};

// Six capital letters that change with the characters kept, as a subset's
// name begins.
std::string subset_tag(const std::set<char32_t>& characters) {
  // Each code point is fed as four bytes, lowest first, in the set's ascending order, so the same
  // set always gives the same tag.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char32_t c : characters) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (c >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  std::string tag(6, 'A');
  for (char& letter : tag) {
    // The hash's base-26 digits, lowest first: a hash leaving remainder 3 makes the first letter
    // 'D', and the next letter comes from hash / 26.
    letter = static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

std::u16string name_of(hb_face_t* face, hb_ot_name_id_t id) {
  // Called with no buffer, this only returns the name's length in UTF-16 units; 0 means the face
  // has no such name.
  unsigned int length = hb_ot_name_get_utf16(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
  if (length == 0) return {};
  std::u16string text(length + 1, u'\0');
  unsigned int capacity = length + 1;
  // capacity goes in as the buffer size, terminator included, and comes back as the units written,
  // which the resize keeps.
  hb_ot_name_get_utf16(face, id, HB_LANGUAGE_INVALID, &capacity, reinterpret_cast<std::uint16_t*>(text.data()));
  text.resize(capacity);
  return text;
}

void put16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

// A 'name' table (format 0) with the font's names 0..6 in English for
// Windows, the PostScript name (6) replaced by `postscript_name`.
std::vector<std::uint8_t> name_table(hb_face_t* face, const std::string& postscript_name) {
  std::vector<std::pair<hb_ot_name_id_t, std::u16string>> names;
  for (hb_ot_name_id_t id = 0; id <= HB_OT_NAME_ID_POSTSCRIPT_NAME; ++id) {
    std::u16string text = id == HB_OT_NAME_ID_POSTSCRIPT_NAME
                              ? std::u16string(postscript_name.begin(), postscript_name.end())
                              : name_of(face, id);
    if (!text.empty()) names.emplace_back(id, std::move(text));
  }
  std::vector<std::uint8_t> table;
  put16(table, 0);
  put16(table, names.size());
  // The strings start after the 6-byte header and one 12-byte record a name: with 5 names, at byte
  // 66.
  put16(table, 6 + 12 * names.size());
  std::vector<std::uint8_t> strings;
  for (const auto& [id, text] : names) {
    put16(table, 3);       // Windows
    put16(table, 1);       // Unicode BMP
    put16(table, 0x0409);  // English (United States)
    put16(table, id);
    // The length counts bytes, two per UTF-16 unit; the offset is from the start of the string
    // area, which grows as each name is appended.
    put16(table, text.size() * 2);
    put16(table, strings.size());
    for (const char16_t unit : text) put16(strings, unit);
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return table;
}

// The subset's tables with the new 'name' table, as one font file.
std::vector<std::uint8_t> with_name_table(hb_face_t* cut, const std::vector<std::uint8_t>& name) {
  // The subsetter's face lists no tables: read them from the file it makes.
  Blob cut_file(hb_face_reference_blob(cut));
  Face parsed(hb_face_create(cut_file.get(), 0));
  hb_face_t* subset = parsed.get();
  Face builder(hb_face_builder_create());
  std::array<hb_tag_t, 64> tags{};
  // Tags are read 64 at a time from offset start; a page with fewer than 64 is the last.
  for (unsigned int start = 0;; start += tags.size()) {
    unsigned int count = tags.size();
    hb_face_get_table_tags(subset, start, &count, tags.data());
    for (unsigned int i = 0; i < count; ++i) {
      if (tags[i] == HB_TAG('n', 'a', 'm', 'e')) continue;
      Blob table(hb_face_reference_table(subset, tags[i]));
      hb_face_builder_add_table(builder.get(), tags[i], table.get());
    }
    if (count < tags.size()) break;
  }
  // The blob points at `name` without copying it, so `name` must stay alive until the builder is
  // serialized below.
  Blob name_blob(hb_blob_create(reinterpret_cast<const char*>(name.data()), static_cast<unsigned int>(name.size()),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  hb_face_builder_add_table(builder.get(), HB_TAG('n', 'a', 'm', 'e'), name_blob.get());
  Blob file(hb_face_reference_blob(builder.get()));
  unsigned int length = 0;
  const char* data = hb_blob_get_data(file.get(), &length);
  // The bytes are copied into the vector before file and the other blobs are released.
  return {reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length};
}

// A signed 16-bit number of a table, big-endian.
int table_i16(hb_blob_t* table, unsigned int at) {
  unsigned int length = 0;
  const char* data = hb_blob_get_data(table, &length);
  if (data == nullptr || at + 2 > length) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) << 8 |
                                                              static_cast<unsigned char>(data[at + 1])));
}

FontMeasures measures_of(hb_face_t* face, hb_font_t* font) {
  FontMeasures measures;
  const float units = static_cast<float>(hb_face_get_upem(face));
  const auto em = [units](hb_position_t value) { return static_cast<float>(value) / units; };
  hb_position_t value = 0;
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value);
  measures.ascent = em(value);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value);
  measures.descent = em(value);
  hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &value);
  measures.cap_height = em(value);
  // The 'head' table's xMin, yMin, xMax, yMax.
  Blob head(hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd')));
  // Offsets 36 to 42 of 'head' hold the four values in font units; dividing by units gives ems.
  for (unsigned int i = 0; i < 4; ++i) measures.box[i] = static_cast<float>(table_i16(head.get(), 36 + 2 * i)) / units;
  measures.italic_angle = hb_style_get_value(font, HB_STYLE_TAG_SLANT_ANGLE);
  return measures;
}

}  // namespace

std::expected<FontSubset, std::string> subset_font(std::span<const std::uint8_t> font_file,
                                                   const std::set<char32_t>& characters) {
  Blob blob(hb_blob_create(reinterpret_cast<const char*>(font_file.data()), static_cast<unsigned int>(font_file.size()),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  Face face(hb_face_create(blob.get(), 0));
  // A file HarfBuzz can't parse also gives a face with no glyphs, so this check covers it too.
  if (hb_face_get_glyph_count(face.get()) == 0) return std::unexpected(std::string("the font file holds no glyphs"));

  FontSubset subset;
  Font font(hb_font_create(face.get()));
  const float units = static_cast<float>(hb_face_get_upem(face.get()));
  Input input(hb_subset_input_create_or_fail());
  if (!input) return std::unexpected(std::string("HarfBuzz could not start a subset"));
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (const char32_t c : characters) {
    hb_codepoint_t glyph = 0;
    // A character the font can't map falls back to glyph 0 but is still kept among the subset's
    // code points and in glyphs.
    if (!hb_font_get_nominal_glyph(font.get(), c, &glyph)) glyph = 0;
    hb_set_add(unicodes, c);
    // hb_font_create scales positions to the face's units per em, so dividing by units gives ems:
    // an advance of 500 at 1000 units is 0.5.
    const auto advance = static_cast<float>(hb_font_get_glyph_h_advance(font.get(), glyph));
    FontSubset::Glyph& kept = subset.glyphs[c] = {static_cast<std::uint16_t>(glyph), advance / units};
    hb_glyph_extents_t ink{};
    // A glyph without ink width keeps Glyph's defaults; at 1000 units, advance 600, x_bearing 50
    // and width 450 give left 0.05 and right 0.1.
    if (hb_font_get_glyph_extents(font.get(), glyph, &ink) && ink.width > 0) {
      kept.left = static_cast<float>(ink.x_bearing) / units;
      kept.right = (advance - static_cast<float>(ink.x_bearing + ink.width)) / units;
    }
  }
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : kDroppedTables) hb_set_add(dropped, tag);
  // RETAIN_GIDS keeps each glyph at its original id, so the ids recorded in glyphs stay valid in
  // the cut file.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);

  Face cut(hb_subset_or_fail(face.get(), input.get()));
  if (!cut) return std::unexpected(std::string("HarfBuzz could not cut the font down"));
  std::u16string family = name_of(face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME);
  std::string base;
  // Only printable ASCII other than space is kept from the original PostScript name; when none is
  // left, the base is "Font".
  for (const char16_t unit : family) {
    if (unit > 0x20 && unit < 0x7F) base.push_back(static_cast<char>(unit));
  }
  subset.postscript_name = subset_tag(characters) + "+" + (base.empty() ? "Font" : base);
  subset.measures = measures_of(face.get(), font.get());
  // The name table takes names 0 to 5 from the uncut face, so the subset keeps the original family
  // and style names.
  subset.file = with_name_table(cut.get(), name_table(face.get(), subset.postscript_name));
  return subset;
}

}  // namespace velno
