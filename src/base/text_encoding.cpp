/*
 * Converts between UTF-8, UTF-16 and UTF-32 through one strict UTF-8 decoder and one UTF-8
 * encoder. Ill-formed UTF-8 becomes U+FFFD, as does an unpaired surrogate in UTF-16, so the
 * conversions never fail. is_valid_utf8 runs the same decoder and stops at the first ill-formed
 * sequence.
 */
#include "base/text_encoding.hpp"

#include <cstdint>

namespace velno {
namespace {

constexpr char32_t replacement = U'\uFFFD';

// Decodes one scalar value at `text[i]`, advancing `i`; U+FFFD for an
// ill-formed sequence (overlong forms, surrogates and values past U+10FFFF
// included).
char32_t decode_utf8(std::string_view text, std::size_t& i, bool& ok) {
  // The caller must have i < text.size(); every loop here checks that before calling.
  const auto lead = static_cast<unsigned char>(text[i++]);
  ok = true;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // Lead bytes C0 and C1 could only begin overlong two-byte forms, and F5 to FF could only reach
  // past U+10FFFF, so they fail at once, as a stray continuation byte 80 to BF does.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, value = lead & 0x07u, minimum = 0x10000;
  } else {
    ok = false;
    return replacement;
  }
  for (int k = 0; k < extra; ++k) {
    // A truncated or broken sequence stops before the offending byte and leaves i at it, so that
    // byte is read again as a new lead: "\xE2\x41" gives U+FFFD and then 'A'.
    if (i >= text.size()) {
      ok = false;
      return replacement;
    }
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0u) != 0x80u) {
      ok = false;
      return replacement;
    }
    value = (value << 6) | (next & 0x3Fu);
    ++i;
  }
  // Example: "\xE0\x80\x80" decodes to 0, which is below 0x800 and so overlong; "\xED\xA0\x80"
  // decodes to D800, a surrogate.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ok = false;
    return replacement;
  }
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    bool ok = true;
    decode_utf8(text, i, ok);
    if (!ok) return false;
  }
  return true;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Each byte yields at most one UTF-16 unit, because a four-byte sequence becomes two units, so
  // this reserve is enough.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool ok = true;
    const char32_t c = decode_utf8(text, i, ok);
    // U+FFFD from bad input fits in one unit. Example of a pair: U+1F600 gives v = F600, a high
    // unit of D800 + 3D = D83D and a low unit of DC00 + 200 = DE00.
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::u32string utf8_to_utf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool ok = true;
    out.push_back(decode_utf8(text, i, ok));
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  // Only a starting size: a unit can take up to three bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high surrogate directly followed by a low one combines into a single code point; a
    // lone high or low unit becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = replacement;
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace velno
