#include "base/blank_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace velno {
namespace {

TEST(BlankText, UnicodeWhiteSpaceOnlyIsBlank) {
  const struct {
    std::string_view text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\n\r\v\f", true},
      {"\u3000", true},                      // ideographic space
      {"\u00A0\u202F", true},                // no-break spaces
      {"\u2028\u2029\u0085\u1680", true},    // line and paragraph separators, NEL, ogham
      {"\u2000\u200A\u205F", true},
      {"a", false},
      {"  a  ", false},
      {"\u3000x\u3000", false},
      {"\u200B", false},                     // zero-width space is not white space
      {"\uFEFF", false},                     // byte-order mark is not white space
      {"\xA0", false},                       // a lone Latin-1 byte is not U+00A0
      {"\xE3\x80", false},                   // truncated U+3000
      {"\xC0\xA0", false},                   // overlong encoding of a space
      {"\xED\xA0\x80", false},               // encoded surrogate
      {std::string_view("\0", 1), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_blank(c.text), c.blank) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace velno
