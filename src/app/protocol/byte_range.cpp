#include "app/protocol/byte_range.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "app/blank_text.hpp"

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
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// `text` without Unicode white space at either end. White-space characters
// are at most three bytes long in UTF-8, and a piece that is not a whole,
// well-formed sequence is never blank.
std::string_view trim_white_space(std::string_view text) {
  bool trimmed = true;
  while (trimmed && !text.empty()) {
    trimmed = false;
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
      if (is_blank(text.substr(0, length))) {
        text.remove_prefix(length);
        trimmed = true;
        break;
      }
    }
  }
  trimmed = true;
  while (trimmed && !text.empty()) {
    trimmed = false;
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
      if (is_blank(text.substr(text.size() - length))) {
        text.remove_suffix(length);
        trimmed = true;
        break;
      }
    }
  }
  return text;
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
    if (start >= total) return std::nullopt;
    if (!second) return std::pair{start, total};
    const std::uint64_t last = *second;
    if (last < start) return std::nullopt;
    const std::uint64_t end = last >= total ? total : last + 1;
    return std::pair{start, end};
  }
  if (!second || *second == 0) return std::nullopt;
  const std::uint64_t n = *second;
  return std::pair{n > total ? 0 : total - n, total};
}

}  // namespace velno
