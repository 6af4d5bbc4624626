#pragma once
// UTF-8 checks and UTF-8, UTF-16 and UTF-32 conversions, for text that crosses
// PDFium's C interface, the print system or the page.
#include <string>
#include <string_view>

namespace velno {

bool is_valid_utf8(std::string_view text);

// Ill-formed sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::u32string utf8_to_utf32(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace velno
