/*
 * Decides whether a name sent by the page may become one new entry in a folder. It refuses path
 * separators, reserved characters, control bytes, and the names that mean the folder itself or its
 * parent.
 */
#include "base/file_name_rules.hpp"

namespace velno {
namespace {

constexpr std::string_view kRefusedCharacters = "/\\:*?\"<>|";

bool holds_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

bool is_refused_file_name(std::string_view name) {
  return name.find_first_of(kRefusedCharacters) != std::string_view::npos ||
         holds_control_character(name) || name == "." || name == "..";
}

}  // namespace velno
