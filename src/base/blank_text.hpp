#pragma once
// Blank text: nothing remains once Unicode white space (the White_Space
// property: ASCII spaces and controls 9..13, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) is removed from
// both ends. The text is read as UTF-8; a byte that is not part of a valid
// sequence counts as a visible character.
#include <string_view>

namespace velno {

bool is_unicode_white_space(char32_t code_point);

bool is_blank(std::string_view text);

// `text` without white space at either end (a part of `text`).
std::string_view trim_white_space(std::string_view text);

}  // namespace velno
