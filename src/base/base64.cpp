/*
 * Encodes bytes as standard base64 and decodes it back strictly, with one alphabet for both
 * directions. The encoder indexes the alphabet directly, and the decoder uses a 256-entry reverse
 * table built from it at compile time. Decoding stops at the first bad length, character or
 * nonzero spare bit and names its offset.
 */
#include "base/base64.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace velno {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Marks every byte that is not in the alphabet; it cannot clash with a real index, which is always
// 0..63.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

// Writes the byte as two uppercase hex digits; e.g. "*" at index 5 gives "invalid base64 character
// 0x2A at offset 5".
std::string bad_character(std::string_view text, std::size_t offset) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const auto c = static_cast<unsigned char>(text[offset]);
  return std::string("invalid base64 character 0x") + kHex[c >> 4] + kHex[c & 0x0F] + " at offset " +
         std::to_string(offset);
}

std::string unused_bits_set(std::size_t offset) {
  return "non-zero unused bits in base64 at offset " + std::to_string(offset);
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of three bytes becomes a 24-bit value, which is cut into four 6-bit indexes
  // from high to low.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            std::uint32_t{bytes[i + 2]};
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(kAlphabet[(v >> 6) & 0x3F]);
    out.push_back(kAlphabet[v & 0x3F]);
  }
  // One or two leftover bytes are zero-filled on the right; e.g. 0x4D 0x61 gives v = 0x4D6100 and
  // "TWE=", and 0x4D alone gives "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::unexpected("base64 length " + std::to_string(text.size()) + " is not a multiple of 4");
  }
  std::size_t padding = 0;
  // Only the last two characters are checked here; an "=" anywhere earlier is not in the table, so
  // it fails below as an invalid character.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_chars = text.size() - padding;

  std::vector<std::uint8_t> out;
  // Padding is only nonzero when text is nonempty, so the size is then at least 4 and this cannot
  // underflow.
  out.reserve(text.size() / 4 * 3 - padding);
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < data_chars; ++i) {
    const std::uint8_t d = kDecode[static_cast<unsigned char>(text[i])];
    if (d == kInvalid) return std::unexpected(bad_character(text, i));
    acc = (acc << 6) | d;
    // Every fourth character completes 24 bits, and these are emitted high byte first.
    if (i % 4 == 3) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
    }
  }
  // The last group: 2 characters carry 1 byte (4 spare bits), 3 carry 2 (2 spare bits).
  if (padding == 2) {
    if ((acc & 0x0F) != 0) {
      return std::unexpected(unused_bits_set(data_chars - 1));
    }
    out.push_back(static_cast<std::uint8_t>(acc >> 4));
  } else if (padding == 1) {
    // E.g. "TWE=" leaves acc = 0x13584; its low 2 bits are zero, acc >> 10 gives 0x4D, and acc >>
    // 2 truncates to 0x61.
    if ((acc & 0x03) != 0) {
      return std::unexpected(unused_bits_set(data_chars - 1));
    }
    out.push_back(static_cast<std::uint8_t>(acc >> 10));
    out.push_back(static_cast<std::uint8_t>(acc >> 2));
  }
  return out;
}

}  // namespace velno
