#pragma once
// ASCII case folding: only A-Z fold to a-z, whatever the locale.
#include <string>
#include <string_view>

namespace velno {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text);

// The whole texts are equal once both are folded.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace velno
