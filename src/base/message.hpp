#pragma once
// A message of the program as a value: the dictionary key of its text and the
// values of the text's "{name}" places, each a text, a number, a file name, a
// path or a message of its own. The words of a library or of the system that
// caused it are kept apart, as its detail: they are written to standard
// error, never shown. A message is worded once, where it is shown, in the
// language current then (i18n/wording.hpp); until then nothing of it is a
// sentence.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velno {

class WireReader;
class WireWriter;

struct Message;

struct MessageArgument {
  enum class Kind : std::uint8_t { text = 0, number = 1, file_name = 2, path = 3, message = 4 };
  std::string name;
  Kind kind = Kind::text;
  std::string text;        // text, file_name, path
  std::int64_t number = 0;  // number
  std::shared_ptr<const Message> message;  // message

  bool operator==(const MessageArgument& other) const;
};

struct Message {
  std::string key;
  std::vector<MessageArgument> arguments;
  // The words of a library or of the system, for standard error only.
  std::string detail;
  // The system's own words where the text is followed by them (after ": "),
  // as a failed start of another program is told.
  std::string reason;
  // A text that arrived as text, composed in Japanese: shown through
  // localize_runtime_message. Set only when the key is empty.
  std::string made_text;

  Message() = default;
  explicit Message(std::string message_key) : key(std::move(message_key)) {}
  // A text that arrives as text.
  static Message of_text(std::string text);
  // A reason the program has no words of its own for: "an unexpected error
  // occurred", the words themselves its detail.
  static Message unexpected(std::string words);
  // A reason the system gave (the print system's, a sealed copy's): shown as
  // it is on an English desktop, where it is the user's language too; in
  // Japanese the unexpected-error text. The words are its detail in both.
  static Message system_reason(std::string words);

  Message& with_text(std::string_view name, std::string value) &;
  Message& with_number(std::string_view name, std::int64_t value) &;
  Message& with_file_name(std::string_view name, std::string value) &;
  Message& with_path(std::string_view name, std::string value) &;
  Message& with_message(std::string_view name, Message value) &;
  Message& with_detail(std::string words) &;
  Message& with_reason(std::string words) &;
  Message&& with_text(std::string_view name, std::string value) && { return std::move(with_text(name, std::move(value))); }
  Message&& with_number(std::string_view name, std::int64_t value) && { return std::move(with_number(name, value)); }
  Message&& with_file_name(std::string_view name, std::string value) && {
    return std::move(with_file_name(name, std::move(value)));
  }
  Message&& with_path(std::string_view name, std::string value) && { return std::move(with_path(name, std::move(value))); }
  Message&& with_message(std::string_view name, Message value) && {
    return std::move(with_message(name, std::move(value)));
  }
  Message&& with_detail(std::string words) && { return std::move(with_detail(std::move(words))); }
  Message&& with_reason(std::string words) && { return std::move(with_reason(std::move(words))); }

  bool empty() const { return key.empty() && made_text.empty(); }
  bool operator==(const Message&) const = default;
};

// The words an image encoder fails with: "not enough memory" is the
// program's own text for it, other words an unexpected error; the words
// themselves are the detail.
Message encoder_failure(std::string words);

// Every detail of `message` and of the messages nested in it, outermost first.
std::vector<std::string> message_details(const Message& message);

// The message unworded, for diagnostics and test failures: its key (or its
// text) and values, as key{name=value, ...}, then " [detail]" and its detail.
std::ostream& operator<<(std::ostream& out, const Message& message);

// A message on the helpers' channel: its key, its arguments and its detail,
// never a worded sentence.
void write_message(WireWriter& out, const Message& message);
// None when the bytes are no message (nesting deeper than a message can be
// made is refused as well); the reader is then bad.
std::optional<Message> read_message(WireReader& in);

}  // namespace velno
