/*
 * Folds only ASCII letters. Texts of different lengths are never equal, because ranges::equal
 * compares the lengths first.
 */
#include "base/ascii_case.hpp"

#include <algorithm>

namespace velno {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace velno
