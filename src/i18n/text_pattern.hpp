#pragma once
// Texts with placeholders read the other way round: which parts of a message
// fill the "{name}" places of a text it was made from.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velno {

using PatternParts = std::vector<std::pair<std::string, std::string>>;

// The parts of `text` that fill the placeholders of `pattern`, in the
// pattern's order, when `text` is a text of that pattern. A placeholder named
// detail, name, path, paths, context, system or any takes any text; any other
// name takes a number (decimal digits). A placeholder's text ends before the
// last place where the pattern's next literal text follows and the rest of
// the pattern still fits, so a part may hold that literal text itself.
std::optional<PatternParts> match_text_pattern(std::string_view pattern, std::string_view text);

// How closely `pattern` fixes the texts it fits: of two patterns that fit one
// text, the more specific one made it. A pattern that begins with its own
// words is more specific than one that begins with any text (which would take
// in the words of another message); then the one with more literal text.
std::size_t pattern_specificity(std::string_view pattern);

}  // namespace velno
