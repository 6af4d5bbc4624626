/*
 * Parses form-style query strings and the numbers in their values. parse_query splits and decodes
 * the pairs; parse_u32 and parse_f32 check the exact syntax of a value themselves before
 * converting it. The query_param lookups run parse_query afresh on each call and try each pair
 * with a matching key in turn. parse_f32 lets std::from_chars do the rounding and, when that
 * reports out of range, uses magnitude_above_one to choose between infinity and zero from the
 * written digits.
 */
#include "base/query_params.hpp"

#include "base/ascii_case.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace velno {
namespace {

// Returns -1 for any byte that is not a hex digit, which form_decode tests for.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" becomes a space, "%XY" its byte; a "%" not followed by two hex digits stays.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_word_ignoring_case(std::string_view text, std::string_view lower_word) {
  return equals_ignoring_ascii_case(text, lower_word);
}

// For a decimal text that overflowed or underflowed: does its magnitude lie
// above 1 (so the float is an infinity) or below (so it is zero)?
bool magnitude_above_one(std::string_view mantissa, std::string_view exponent) {
  // Example: "123.4" gives 3, because its first digit stands at 10^2; "0.005" gives -2, because
  // its 5 stands at 10^-3.
  long long magnitude = 0;  // position of the first significant digit, as a power of ten + 1
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  const std::size_t first_whole = whole.find_first_not_of('0');
  if (first_whole != std::string_view::npos) {
    magnitude = static_cast<long long>(whole.size() - first_whole);
  } else {
    const std::size_t first_fraction = fraction.find_first_not_of('0');
    magnitude = -static_cast<long long>(first_fraction);
  }
  long long exp = 0;
  bool negative = false;
  std::size_t i = 0;
  if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-')) negative = exponent[i++] == '-';
  for (; i < exponent.size(); ++i) {
    // Clamped at 10^9 so that a long run of exponent digits cannot overflow; an exponent that
    // large already decides the sign of the sum.
    exp = std::min(exp * 10 + (exponent[i] - '0'), 1'000'000'000LL);
  }
  // A positive sum means the value is at least 1. Example: "1e39" gives 1 + 39 = 40, so infinity;
  // "5e-50" gives 1 - 50 = -49, so zero.
  return magnitude + (negative ? -exp : exp) > 0;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // Using <= visits the empty piece after a trailing '&'. Empty pieces are skipped, so an empty
  // query gives no pairs.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        // A key without "=" gets an empty value, which parse_u32 and parse_f32 then refuse.
        pairs.emplace_back(form_decode(pair), std::string{});
      } else {
        // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c".
        pairs.emplace_back(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return pairs;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // Only one leading '+' is taken off: "++1" and "-1" fail the digit test below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value never exceeds 4294967295 * 10 + 9. Leading
    // zeros are allowed: "0007" gives 7.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<float> parse_f32(std::string_view text) {
  bool negative = false;
  std::string_view rest = text;
  // The sign is removed here and applied at the end, so the checks below and from_chars see only
  // the unsigned text.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  // The whole remaining text must match: "infin" or "inf " fails.
  if (equals_word_ignoring_case(rest, "inf") || equals_word_ignoring_case(rest, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (equals_word_ignoring_case(rest, "nan")) return std::numeric_limits<float>::quiet_NaN();

  // digits [ "." digits ] [ ("e" | "E") [sign] digits ], at least one mantissa digit.
  std::size_t i = 0;
  std::size_t digits = 0;
  const auto skip_digits = [&] {
    while (i < rest.size() && is_digit(rest[i])) {
      ++i;
      ++digits;
    }
  };
  skip_digits();
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    skip_digits();
  }
  // digits counts both whole and fraction digits, so "5." and ".5" pass but "." and "" do not.
  if (digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  std::string_view exponent;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    const std::size_t exp_start = ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    const std::size_t exp_digits = i;
    while (i < rest.size() && is_digit(rest[i])) ++i;
    // An "e" without digits after it, as in "1e" or "1e+", is refused.
    if (i == exp_digits) return std::nullopt;
    exponent = rest.substr(exp_start, i - exp_start);
  }
  // Anything left over, such as a space, a second '.' or a hex prefix, makes the text invalid.
  if (i != rest.size()) return std::nullopt;

  float value = 0;
  const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                         std::chars_format::general);
  // For out of range, the value comes from the written magnitude instead of from from_chars, so
  // "1e39" becomes infinity and "1e-60" becomes 0.
  if (ec == std::errc::result_out_of_range) {
    value = magnitude_above_one(rest.substr(0, mantissa_end), exponent)
                ? std::numeric_limits<float>::infinity()
                : 0.0f;
  } else if (ec != std::errc{} || ptr != rest.data() + rest.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::uint32_t> query_param_u32(std::string_view query, std::string_view key) {
  for (const auto& [name, value] : parse_query(query)) {
    if (name != key) continue;
    // A pair whose value does not parse is passed over: "n=x&n=4" gives 4.
    if (const auto parsed = parse_u32(value)) return parsed;
  }
  return std::nullopt;
}

std::optional<float> query_param_f32(std::string_view query, std::string_view key) {
  for (const auto& [name, value] : parse_query(query)) {
    if (name != key) continue;
    // Same order as query_param_u32: "w=abc&w=2.5" gives 2.5.
    if (const auto parsed = parse_f32(value)) return parsed;
  }
  return std::nullopt;
}

}  // namespace velno
