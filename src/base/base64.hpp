#pragma once
// Base64 with the standard RFC 4648 alphabet ("A-Z", "a-z", "0-9", "+", "/").
// Decoding is strict: the length is a multiple of four, "=" appears only as
// canonical padding at the end, no white space or other character is allowed
// anywhere, and the unused bits before the padding are zero. So every byte
// sequence has exactly one accepted text, the one base64_encode writes.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velno {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The decoded bytes, or a message naming the first fault and its offset.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace velno
