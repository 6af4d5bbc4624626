#pragma once
// The words of the libraries and of the system that failure texts carry as
// their detail (PDFium's codes, qpdf's exceptions, the system's error texts,
// the program's own words for a step that failed), each with the dictionary
// key of the program's own text for it. The words themselves are shown to
// no one: localize_runtime_message writes them to standard error.
#include <optional>
#include <span>
#include <string_view>

namespace velno {

struct LibraryWords {
  // A pattern of the words (placeholders as in match_text_pattern): {path}
  // and {name} are carried into the text, {system} is the system's text for
  // an error number, {detail} a detail of its own, {any} is dropped; any
  // other placeholder is a number, carried over.
  std::string_view words;
  std::string_view key;
};

std::span<const LibraryWords> library_words();

// The key of the program's text for the system's text of an error number, in
// English or in the language of the process's locale.
std::optional<std::string_view> system_error_key(std::string_view text);

// The key for words no line of library_words() fits.
inline constexpr std::string_view kUnknownDetailKey = "detail.unknown";

}  // namespace velno
