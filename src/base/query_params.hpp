#pragma once
// Query parameters of page-server requests. The query is read as form data:
// pairs split at "&", each split at its first "=", "+" read as a space and
// percent escapes decoded in keys and values. A lookup takes the first pair,
// in query order, whose key matches exactly and whose value parses; pairs with
// the key whose value does not parse are skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velno {

// The decoded (key, value) pairs of a query, in order; bytes are kept as decoded.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

// One or more ASCII digits, optionally after "+", at most 4,294,967,295.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// An optional sign, then digits with an optional fraction and exponent, or one
// of inf, infinity, nan in any letter case; rounded to the nearest float, a
// value beyond the float range becomes an infinity. No surrounding spaces.
std::optional<float> parse_f32(std::string_view text);

std::optional<std::uint32_t> query_param_u32(std::string_view query, std::string_view key);
std::optional<float> query_param_f32(std::string_view query, std::string_view key);

}  // namespace velno
