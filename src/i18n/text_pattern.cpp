#include "i18n/text_pattern.hpp"

#include <algorithm>
#include <array>

namespace velno {
namespace {

constexpr std::array<std::string_view, 7> kAnyTextNames{"detail", "name", "path", "paths",
                                                         "context", "system", "any"};

bool takes_any_text(std::string_view name) { return std::ranges::find(kAnyTextNames, name) != kAnyTextNames.end(); }

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Matches the rest of the pattern against the rest of the text, adding the
// parts found to `parts`.
bool match_rest(std::string_view pattern, std::string_view text, PatternParts& parts) {
  const std::size_t open = pattern.find('{');
  const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
  if (close == std::string_view::npos) return text == pattern;  // literal text to the end
  if (!text.starts_with(pattern.substr(0, open))) return false;
  text.remove_prefix(open);
  const std::string_view name = pattern.substr(open + 1, close - open - 1);
  pattern.remove_prefix(close + 1);
  const std::string_view next = pattern.substr(0, pattern.find('{'));
  // Where the placeholder's text may end: before each place the next literal
  // text follows, the last one first (so a part may hold that text itself);
  // a placeholder last in the pattern takes the rest.
  for (std::size_t end = next.empty() ? text.size() : text.rfind(next); end != std::string_view::npos;
       end = end == 0 || next.empty() ? std::string_view::npos : text.rfind(next, end - 1)) {
    const std::string_view value = text.substr(0, end);
    if (!takes_any_text(name) && !is_digits(value)) continue;
    parts.emplace_back(name, value);
    if (match_rest(pattern, text.substr(end), parts)) return true;
    parts.pop_back();
  }
  return false;
}

}  // namespace

std::optional<PatternParts> match_text_pattern(std::string_view pattern, std::string_view text) {
  PatternParts parts;
  if (!match_rest(pattern, text, parts)) return std::nullopt;
  return parts;
}

std::size_t pattern_specificity(std::string_view pattern) {
  constexpr std::size_t kOwnBeginning = std::size_t{1} << 20;
  std::size_t length = 0;
  if (!pattern.starts_with('{') || !takes_any_text(pattern.substr(1, pattern.find('}') - 1))) length = kOwnBeginning;
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) return length + pattern.size();
    length += open;
    pattern.remove_prefix(close + 1);
  }
  return length;
}

}  // namespace velno
