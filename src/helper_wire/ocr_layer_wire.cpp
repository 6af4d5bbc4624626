/*
 * Turns an OCR layer's writing, an optional font and each page's OCR result with its lines and
 * words, into bytes and back, and measures text with the font's tables. Fields go out in a fixed
 * order through WireWriter and are read back in the same order with WireReader. Each list length
 * is read with count(), given the fewest bytes one element takes, and each loop stops once the
 * reader is no longer good. A decoded writing is accepted only if complete() holds, every
 * quarter-turn value is 0..3 and every font code lies within its advances; width_of and
 * bearings_of index by those codes.
 */
#include "helper_wire/ocr_layer_wire.hpp"

#include <bit>
#include <string_view>

#include "base/wire_bytes.hpp"

namespace velno {
namespace {

// Byte arrays go through the text field, so they are framed the same way as text.
void write_bytes(WireWriter& out, std::span<const std::uint8_t> bytes) {
  out.text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<std::uint8_t> read_bytes(WireReader& in) {
  const std::string text = in.text();
  return {text.begin(), text.end()};
}

// The writer has no 64-bit field, so the double's bits go as two u32, low half first; read_f64
// joins them back bit for bit.
void write_f64(WireWriter& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  out.u32(static_cast<std::uint32_t>(bits));
  out.u32(static_cast<std::uint32_t>(bits >> 32));
}

double read_f64(WireReader& in) {
  const std::uint64_t low = in.u32();
  // high is held in 64 bits so that the shift by 32 keeps its bits.
  const std::uint64_t high = in.u32();
  return std::bit_cast<double>(low | high << 32);
}

void write_font(WireWriter& out, const OcrLayerFont& font) {
  write_bytes(out, font.font_file);
  out.text(font.name);
  const FontMeasures& m = font.measures;
  // The eight measures go in this order; read_font fills the same eight in the same order.
  for (const float value : {m.ascent, m.descent, m.cap_height, m.box[0], m.box[1], m.box[2], m.box[3], m.italic_angle}) {
    out.f32(value);
  }
  out.text(font.to_unicode);
  write_bytes(out, font.cid_to_gid);
  // The codes go as a count, then (character, code) pairs of 8 bytes each.
  out.u32(static_cast<std::uint32_t>(font.codes.size()));
  for (const auto& [character, code] : font.codes) {
    out.u32(static_cast<std::uint32_t>(character));
    out.u32(code);
  }
  out.u32(static_cast<std::uint32_t>(font.advances.size()));
  // One entry per advance: bearing lists shorter than the advances are padded with 0, so a decoded
  // font has three lists of equal length.
  for (std::size_t code = 0; code < font.advances.size(); ++code) {
    out.f32(font.advances[code]);
    out.f32(code < font.left_bearings.size() ? font.left_bearings[code] : 0.0f);
    out.f32(code < font.right_bearings.size() ? font.right_bearings[code] : 0.0f);
  }
}

OcrLayerFont read_font(WireReader& in) {
  OcrLayerFont font;
  font.font_file = read_bytes(in);
  font.name = in.text();
  FontMeasures& m = font.measures;
  for (float* value : {&m.ascent, &m.descent, &m.cap_height, &m.box[0], &m.box[1], &m.box[2], &m.box[3], &m.italic_angle}) {
    *value = in.f32();
  }
  font.to_unicode = in.text();
  font.cid_to_gid = read_bytes(in);
  // 8 bytes for each (character, code) pair; the 12 below is an advance and its two bearings.
  const std::uint32_t codes = in.count(8);
  for (std::uint32_t i = 0; i < codes && in.good(); ++i) {
    const auto character = static_cast<char32_t>(in.u32());
    // emplace keeps the first code when a character repeats.
    font.codes.emplace(character, in.u32());
  }
  const std::uint32_t advances = in.count(12);
  for (std::uint32_t i = 0; i < advances && in.good(); ++i) {
    font.advances.push_back(in.f32());
    font.left_bearings.push_back(in.f32());
    font.right_bearings.push_back(in.f32());
  }
  return font;
}

void write_line(WireWriter& out, const OcrLine& line) {
  out.u32(static_cast<std::uint32_t>(line.words.size()));
  for (const OcrWord& word : line.words) {
    out.text(word.text);
    for (const float value : {word.x, word.y, word.width, word.height}) out.f32(value);
  }
  for (const float value :
       {line.baseline_x1, line.baseline_y1, line.baseline_x2, line.baseline_y2, line.ascent, line.descent}) {
    out.f32(value);
  }
}

OcrLine read_line(WireReader& in) {
  OcrLine line;
  // 20 bytes: a word's four floats (16) and four more for its text.
  const std::uint32_t words = in.count(20);
  line.words.reserve(words);
  for (std::uint32_t i = 0; i < words && in.good(); ++i) {
    OcrWord& word = line.words.emplace_back();
    word.text = in.text();
    for (float* value : {&word.x, &word.y, &word.width, &word.height}) *value = in.f32();
  }
  for (float* value : {&line.baseline_x1, &line.baseline_y1, &line.baseline_x2, &line.baseline_y2, &line.ascent,
                       &line.descent}) {
    *value = in.f32();
  }
  return line;
}

// The smallest a page's result can be: its numbers and an empty list of lines.
constexpr std::size_t kLeastResult = 4 * 9 + 8;
constexpr std::size_t kLeastLine = 4 + 4 * 6;

}  // namespace

float OcrLayerFont::width_of(std::u32string_view text) const {
  float width = 0;
  // codes.at throws std::out_of_range for a character the font has no code for.
  for (const char32_t c : text) width += advances[codes.at(c)];
  return width;
}

std::pair<float, float> OcrLayerFont::bearings_of(std::u32string_view text) const {
  if (text.empty()) return {0.0f, 0.0f};
  // The left bearing of the first character and the right bearing of the last; empty text gives 0,
  // 0 without any lookup.
  return {left_bearings[codes.at(text.front())], right_bearings[codes.at(text.back())]};
}

std::vector<std::uint8_t> encode_ocr_layer_writing(const OcrLayerWriting& writing) {
  // Unlike the helper channel's heads, this starts with no kind byte.
  WireWriter out;
  out.flag(writing.font.has_value());
  if (writing.font) write_font(out, *writing.font);
  out.u32(static_cast<std::uint32_t>(writing.results.size()));
  for (const OcrPageResult& result : writing.results) {
    out.u32(result.page_number);
    out.f32(result.page_width_pt);
    out.f32(result.page_height_pt);
    out.u32(result.image_width);
    out.u32(result.image_height);
    write_f64(out, result.deskew_degrees);
    out.u32(result.quarter_turns);
    out.f32(result.box_left);
    out.f32(result.box_bottom);
    out.u32(static_cast<std::uint32_t>(result.lines.size()));
    for (const OcrLine& line : result.lines) write_line(out, line);
  }
  return out.take();
}

std::optional<OcrLayerWriting> decode_ocr_layer_writing(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  OcrLayerWriting writing;
  if (in.flag()) writing.font = read_font(in);
  const std::uint32_t results = in.count(kLeastResult);
  writing.results.reserve(results);
  for (std::uint32_t i = 0; i < results && in.good(); ++i) {
    OcrPageResult& result = writing.results.emplace_back();
    result.page_number = in.u32();
    result.page_width_pt = in.f32();
    result.page_height_pt = in.f32();
    result.image_width = in.u32();
    result.image_height = in.u32();
    result.deskew_degrees = read_f64(in);
    result.quarter_turns = in.u32();
    result.box_left = in.f32();
    result.box_bottom = in.f32();
    // A bad quarter-turn value drops the whole writing, not only this result.
    if (result.quarter_turns > 3) return std::nullopt;
    const std::uint32_t lines = in.count(kLeastLine);
    result.lines.reserve(lines);
    // Each line is read whole; the count and the reader's state bound the loop.
    for (std::uint32_t j = 0; j < lines && in.good(); ++j) result.lines.push_back(read_line(in));
  }
  if (!in.complete()) return std::nullopt;
  // The codes a font's words are written with must be its own.
  if (writing.font) {
    for (const auto& [character, code] : writing.font->codes) {
      // Code 0 and any code past the advances are refused, so width_of and bearings_of stay within
      // their lists for every mapped character.
      if (code == 0 || code >= writing.font->advances.size()) return std::nullopt;
    }
  }
  return writing;
}

}  // namespace velno
