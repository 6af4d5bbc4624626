/*
 * Parses a single-range HTTP Range header against a known document size. parse_u64 reads each
 * bound strictly. parse_range_header turns the "first-last", "first-" and "-suffix" forms into a
 * half-open span limited to the total.
 */
#include "app/protocol/byte_range.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "base/blank_text.hpp"

namespace velno {
namespace {

// An optional "+" and one or more ASCII digits whose value fits in 64 bits.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // This tests for overflow before multiplying. With digit 6, the limit is (2^64-1-6)/10 =
    // 1844674407370955160, so a value of 1844674407370955161 is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}


}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range_header(std::string_view value,
                                                                         std::uint64_t total) {
  value = trim_white_space(value);
  constexpr std::string_view unit = "bytes=";
  if (!value.starts_with(unit)) return std::nullopt;
  value.remove_prefix(unit.size());
  const std::size_t hyphen = value.find('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  const std::string_view first_text = value.substr(0, hyphen);
  const std::string_view second_text = value.substr(hyphen + 1);
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> second;
  if (!first_text.empty() && !(first = parse_u64(first_text))) return std::nullopt;
  if (!second_text.empty() && !(second = parse_u64(second_text))) return std::nullopt;

  if (first) {
    const std::uint64_t start = *first;
    // A start at or past the end cannot be served, so "bytes=100-" on a 100-byte file gives none.
    if (start >= total) return std::nullopt;
    if (!second) return std::pair{start, total};
    const std::uint64_t last = *second;
    if (last < start) return std::nullopt;
    // The last byte is inclusive, so "bytes=0-499" of 1000 bytes gives (0, 500). A last byte
    // beyond the file is cut back to total.
    const std::uint64_t end = last >= total ? total : last + 1;
    return std::pair{start, end};
  }
  // In the suffix form, "-0" or a lone "-" asks for nothing. For a total of 1000, "-300" gives
  // (700, 1000) and "-5000" gives the whole file.
  if (!second || *second == 0) return std::nullopt;
  const std::uint64_t n = *second;
  return std::pair{n > total ? 0 : total - n, total};
}

}  // namespace velno
