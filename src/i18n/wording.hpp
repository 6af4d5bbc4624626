#pragma once
// Messages worded where they are shown, in the current language.
#include <string>

#include "base/message.hpp"

namespace velno {

// The text of the message's key (tr) with each "{name}" of its arguments
// filled in one pass over that text: a text, file name or path as it is, a
// number in decimal, a nested message worded itself. Inserted values are
// never read again, so a file name holding parentheses, braces or a colon
// stays whole. A message that arrived as text goes through
// localize_runtime_message. The details are not part of it.
std::string word(const Message& message);

// The message in Japanese, whatever the current language, filled as word
// fills it: for comparing a message with the Japanese texts of the
// dictionary. A message that arrived as text is that text.
std::string japanese_text(const Message& message);

// word(message), with every detail of it written to standard error
// ("[detail] ..." a line): the text for the one place that shows it.
std::string shown_text(const Message& message);

}  // namespace velno
