#pragma once
// The native side's interface language and its two dictionaries ("ja", "en").
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velno {

using TextParams = std::vector<std::pair<std::string_view, std::string_view>>;

// The current language code, "ja" or "en". Starts from the user's interface
// language on first use.
std::string current_language();

// Makes `code` current when a dictionary exists for exactly that code.
bool set_language(std::string_view code);

// The text of `key` in the dictionary of `language`, if both exist.
std::optional<std::string> dict_lookup(std::string_view language, std::string_view key);

// The text of `key` in the current language, else in Japanese, else the key itself.
std::string tr(std::string_view key);

// tr(key) with each "{name}" of `params` replaced by its value, pair by pair in
// order; inserted values are not scanned again for the same placeholder.
std::string tr_with_params(std::string_view key, const TextParams& params);

// Replaces every "{name}" in `text` by `value`, left to right, without rescanning.
std::string replace_placeholder(std::string text, std::string_view name, std::string_view value);

// A message of the program, in the current language, as shown to the user.
// A message made from a dictionary text (of either language) is made again
// from the text of the same key; its file names, paths and numbers are
// carried over, and each {detail} in it goes the same way. A detail that is
// no text of the program is a library's or the system's words: it becomes
// the program's own text for them (or a text saying an unexpected error
// occurred), and the words go to standard error ("[detail] ..."), nowhere
// else. A message no dictionary knows comes back as it is when it is
// Japanese, and as the unexpected-error text otherwise.
std::string localize_runtime_message(std::string_view text);

// Whether `text` holds kana, ideographs, CJK punctuation or full-width forms.
bool has_japanese(std::string_view text);

// "ja" when the primary subtag of a language name ("ja_JP.UTF-8", "ja-JP", "ja")
// is "ja", otherwise "en".
std::string language_for_locale_name(std::string_view name);

}  // namespace velno
