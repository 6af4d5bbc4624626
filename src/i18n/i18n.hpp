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

// A message that arrives as text, composed in Japanese, in the current
// language: in Japanese it is left as it is; in English a message of the
// table of whole messages is its key's text, one that begins with a prefix
// of the table of messages with a detail is its key's text with the rest as
// the detail (not translated), and any other comes back as it is.
std::string localize_runtime_message(std::string_view text);

// "ja" when the primary subtag of a language name ("ja_JP.UTF-8", "ja-JP", "ja")
// is "ja", otherwise "en".
std::string language_for_locale_name(std::string_view name);

}  // namespace velno
