#include "i18n/i18n.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "embedded.hpp"
#include "i18n/library_details.hpp"
#include "i18n/text_pattern.hpp"
#include "platform/known_folders.hpp"

VELNO_EMBEDDED(velno_i18n_ja)
VELNO_EMBEDDED(velno_i18n_en)

namespace velno {
namespace {

using Dictionary = std::map<std::string, std::string, std::less<>>;

struct Dictionaries {
  Dictionary ja;
  Dictionary en;
};

Dictionary parse_dictionary(std::string_view text) {
  Dictionary dict;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return dict;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_string()) dict.emplace(key, value.get<std::string>());
  }
  return dict;
}

const Dictionaries& dictionaries() {
  static const Dictionaries dicts{parse_dictionary(as_text(velno_embedded_velno_i18n_ja())),
                                  parse_dictionary(as_text(velno_embedded_velno_i18n_en()))};
  return dicts;
}

const Dictionary* dictionary_for(std::string_view language) {
  if (language == "ja") return &dictionaries().ja;
  if (language == "en") return &dictionaries().en;
  return nullptr;
}

struct LanguageCell {
  std::shared_mutex lock;
  std::string code;
};

LanguageCell& language_cell() {
  static LanguageCell cell{{}, language_for_locale_name(platform::preferred_language_name())};
  return cell;
}

}  // namespace

bool has_japanese(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t code = c & (length == 4 ? 0x07u : length == 3 ? 0x0Fu : 0x1Fu);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    if ((code >= 0x3000 && code <= 0x30FF) || (code >= 0x3400 && code <= 0x9FFF) ||
        (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFF00 && code <= 0xFFEF)) {
      return true;
    }
    i += length;
  }
  return false;
}

namespace {

// The words of a library go to standard error only.
void log_library_words(std::string_view words) {
  std::string line = "[detail] ";
  line.append(words);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The text a message was made from: a dictionary text of either language, or
// the words of a library, whichever fits it most specifically (on a tie the
// Japanese text, then the English one, then the library's words).
struct TextMatch {
  std::string_view key;
  PatternParts parts;
  bool library = false;
  std::size_t specificity = 0;
};

void consider(std::optional<TextMatch>& best, std::string_view key, std::string_view pattern,
              std::string_view text, bool library) {
  const std::size_t specificity = pattern_specificity(pattern);
  if (best && specificity <= best->specificity) return;
  if (auto parts = match_text_pattern(pattern, text)) best = TextMatch{key, std::move(*parts), library, specificity};
}

std::optional<TextMatch> best_match(std::string_view text) {
  std::optional<TextMatch> best;
  for (const Dictionary* dict : {&dictionaries().ja, &dictionaries().en}) {
    for (const auto& [key, pattern] : *dict) consider(best, key, pattern, text, false);
  }
  for (const LibraryWords& words : library_words()) consider(best, words.key, words.words, text, true);
  return best;
}

std::string localize_detail(std::string_view detail);

// The system's text for an error, in the current language.
std::string system_text(std::string_view text) {
  const std::optional<std::string_view> key = system_error_key(text);
  return tr(key ? *key : "detail.system_other");
}

// The lines "- path: why it failed" of a search: the paths alone.
std::string paths_only(std::string_view lines) {
  std::string out;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
    if (const std::size_t why = line.find(": "); line.starts_with("- ") && why != std::string_view::npos) {
      line = line.substr(0, why);
    }
    if (!out.empty()) out += '\n';
    out.append(line);
  }
  return out;
}

// The message of `match` in the current language.
std::string rebuilt(const TextMatch& match) {
  std::string out = tr(match.key);
  for (const auto& [name, value] : match.parts) {
    std::string part;
    if (name == "detail") {
      part = localize_detail(value);
    } else if (name == "system") {
      part = system_text(value);
    } else if (name == "paths") {
      part = paths_only(value);
      if (part != value) log_library_words(value);
    } else {
      part = value;  // file names, paths, window names, numbers
    }
    out = replace_placeholder(std::move(out), name, part);
  }
  return out;
}

// `text` made again in the current language from the text that fits it
// best, or nothing when none does.
std::optional<std::string> remade(std::string_view text) {
  const std::optional<TextMatch> match = best_match(text);
  if (!match) return std::nullopt;
  if (match->library) log_library_words(text);
  return rebuilt(*match);
}

// Words no text fits: said to be unexpected, and written to standard error.
std::string unknown_words(std::string_view words) {
  log_library_words(words);
  return tr(kUnknownDetailKey);
}

// A detail: one of the program's texts in the current language, the
// program's text for a library's words, or, for words it does not know, a
// text that says where they went.
std::string localize_detail(std::string_view detail) {
  if (detail.empty()) return {};
  if (std::optional<std::string> text = remade(detail)) return *std::move(text);
  return unknown_words(detail);
}

}  // namespace

std::string language_for_locale_name(std::string_view name) {
  const auto end = name.find_first_of("_-.@");
  std::string_view primary = name.substr(0, end);
  return primary == "ja" ? "ja" : "en";
}

std::string current_language() {
  LanguageCell& cell = language_cell();
  std::shared_lock lock(cell.lock);
  return cell.code;
}

bool set_language(std::string_view code) {
  if (dictionary_for(code) == nullptr) return false;
  LanguageCell& cell = language_cell();
  std::unique_lock lock(cell.lock);
  cell.code = std::string(code);
  return true;
}

std::optional<std::string> dict_lookup(std::string_view language, std::string_view key) {
  const Dictionary* dict = dictionary_for(language);
  if (dict == nullptr) return std::nullopt;
  auto it = dict->find(key);
  if (it == dict->end()) return std::nullopt;
  return it->second;
}

std::string tr(std::string_view key) {
  if (auto text = dict_lookup(current_language(), key)) return *std::move(text);
  if (auto text = dict_lookup("ja", key)) return *std::move(text);
  return std::string(key);
}

std::string replace_placeholder(std::string text, std::string_view name, std::string_view value) {
  const std::string placeholder = "{" + std::string(name) + "}";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(placeholder, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string tr_with_params(std::string_view key, const TextParams& params) {
  std::string text = tr(key);
  for (const auto& [name, value] : params) text = replace_placeholder(std::move(text), name, value);
  return text;
}

std::string localize_runtime_message(std::string_view text) {
  if (text.empty()) return {};
  if (std::optional<std::string> message = remade(text)) return *std::move(message);
  // A message no dictionary knows is shown as it was made when it was made
  // in Japanese (the sources' test finds such messages); other words are a
  // library's.
  if (has_japanese(text)) return std::string(text);
  return unknown_words(text);
}

}  // namespace velno
