/*
 * Turns a Message into text. word fills the current language's text for its key, and japanese_text
 * fills the Japanese dictionary text. Each passes itself down as the wording for nested messages,
 * so those stay in the same language. shown_text also writes the details to standard error. A
 * message with no key carries ready-made text instead.
 */
#include "i18n/wording.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include "i18n/i18n.hpp"

namespace velno {
namespace {

using Wording = std::string (*)(const Message&);

std::string argument_value(const MessageArgument& argument, Wording nested) {
  switch (argument.kind) {
    case MessageArgument::Kind::number:
      return std::to_string(argument.number);
    case MessageArgument::Kind::message:
      // A message argument holding no message gives empty text.
      return argument.message ? nested(*argument.message) : std::string();
    default:
      return argument.text;
  }
}

// `text` with each "{name}" that names an argument replaced by its value,
// left to right; the first argument of a name counts.
std::string filled(std::string_view text, const Message& message, Wording nested) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t open = text.find('{', from);
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    std::size_t which = 0;
    while (which < message.arguments.size() && message.arguments[which].name != name) ++which;
    // With no argument of that name, the brace is copied as text and the scan restarts just after
    // it, so in "{{n}" the inner "{n}" is still filled.
    if (which == message.arguments.size()) {
      out.append(text.substr(from, open + 1 - from));
      from = open + 1;
      continue;
    }
    out.append(text.substr(from, open - from));
    out.append(argument_value(message.arguments[which], nested));
    // Scanning resumes in `text`, never in `out`, so a value like "a{n}.pdf" is not filled again.
    from = close + 1;
  }
  out.append(text.substr(std::min(from, text.size())));
  return out;
}

std::string with_reason(std::string text, const Message& message) {
  // The reason is appended after filling, so it is never scanned for placeholders.
  if (!message.reason.empty()) text.append(": ").append(message.reason);
  return text;
}

}  // namespace

std::string word(const Message& message) {
  if (message.key.empty()) return localize_runtime_message(message.made_text);
  return with_reason(filled(tr(message.key), message, word), message);
}

std::string japanese_text(const Message& message) {
  if (message.key.empty()) return message.made_text;
  // A key with no Japanese entry is shown as the key itself.
  return with_reason(filled(dict_lookup("ja", message.key).value_or(message.key), message, japanese_text), message);
}

std::string shown_text(const Message& message) {
  // Details are written before the message is worded, one line each.
  for (const std::string& detail : message_details(message)) {
    std::string line = "[detail] " + detail + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return word(message);
}

}  // namespace velno
