/*
 * Builds messages, writes them to a binary wire form, reads them back, and prints them as one line
 * of text. A message holds a key or made text, a detail, a reason and named arguments of one kind
 * each. A message argument nests another message behind a shared pointer. write and read walk the
 * same fields in the same order and recurse on nested messages. read refuses nesting deeper than
 * kDeepestNesting and reports short or damaged input as no message.
 */
#include "base/message.hpp"

#include <ostream>
#include <utility>

#include "base/wire_bytes.hpp"

namespace velno {
namespace {

// Deeper than any message of the program nests (a reason inside a failure
// inside a stop): a deeper one on the channel is damaged.
constexpr int kDeepestNesting = 8;

// Appends one argument and returns the same message, so the with_ calls can be chained.
Message& add(Message& message, std::string_view name, MessageArgument::Kind kind, std::string text,
             std::int64_t number = 0, std::shared_ptr<const Message> nested = nullptr) {
  message.arguments.push_back(MessageArgument{std::string(name), kind, std::move(text), number, std::move(nested)});
  return message;
}

// Depth first: a message's own detail comes before the details of its nested messages, which
// follow in argument order.
void collect_details(const Message& message, std::vector<std::string>& details) {
  if (!message.detail.empty()) details.push_back(message.detail);
  for (const MessageArgument& argument : message.arguments) {
    if (argument.message) collect_details(*argument.message, details);
  }
}

// The field order here must match read exactly; changing one without the other makes every message
// on the channel unreadable.
void write(WireWriter& out, const Message& message) {
  out.text(message.key);
  out.text(message.made_text);
  out.text(message.detail);
  out.text(message.reason);
  out.u32(static_cast<std::uint32_t>(message.arguments.size()));
  for (const MessageArgument& argument : message.arguments) {
    out.text(argument.name);
    out.u8(static_cast<std::uint8_t>(argument.kind));
    switch (argument.kind) {
      case MessageArgument::Kind::number:
        // The number is sent as two 32-bit halves, low half first, using its unsigned bit pattern;
        // e.g. -1 writes 0xFFFFFFFF twice and reads back as -1.
        out.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(argument.number)));
        out.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(argument.number) >> 32));
        break;
      case MessageArgument::Kind::message:
        // An argument with no message writes an empty one, so the reader always finds a nested
        // record for this kind.
        write(out, argument.message ? *argument.message : Message{});
        break;
      default:
        out.text(argument.text);
        break;
    }
  }
}

std::optional<Message> read(WireReader& in, int depth) {
  // The top level is depth 0, so up to eight levels of nesting below it are accepted and a ninth
  // is refused.
  if (depth > kDeepestNesting) return std::nullopt;
  Message message;
  message.key = in.text();
  message.made_text = in.text();
  message.detail = in.text();
  message.reason = in.text();
  // An argument is at least its name's length, its kind and a length.
  const std::uint32_t count = in.count(9);
  // The loop stops as soon as the reader fails, and the check after the loop then refuses the
  // whole message.
  for (std::uint32_t i = 0; i < count && in.good(); ++i) {
    MessageArgument argument;
    argument.name = in.text();
    const std::uint8_t kind = in.u8();
    // A kind byte above the value of message is refused rather than cast into an enum value that
    // no case handles.
    if (kind > static_cast<std::uint8_t>(MessageArgument::Kind::message)) return std::nullopt;
    argument.kind = static_cast<MessageArgument::Kind>(kind);
    switch (argument.kind) {
      case MessageArgument::Kind::number: {
        const std::uint64_t low = in.u32();
        const std::uint64_t high = in.u32();
        argument.number = static_cast<std::int64_t>(low | (high << 32));
        break;
      }
      case MessageArgument::Kind::message: {
        auto nested = read(in, depth + 1);
        if (!nested) return std::nullopt;
        argument.message = std::make_shared<const Message>(std::move(*nested));
        break;
      }
      default:
        argument.text = in.text();
        break;
    }
    message.arguments.push_back(std::move(argument));
  }
  if (!in.good()) return std::nullopt;
  return message;
}

}  // namespace

bool MessageArgument::operator==(const MessageArgument& other) const {
  if (name != other.name || kind != other.kind || text != other.text || number != other.number) return false;
  // When either side has no nested message, the two are equal only if both lack one; otherwise the
  // nested messages are compared by value.
  if (!message || !other.message) return message == other.message;
  return *message == *other.message;
}

Message Message::of_text(std::string text) {
  Message message;
  message.made_text = std::move(text);
  return message;
}

Message Message::unexpected(std::string words) { return Message("detail.unknown").with_detail(std::move(words)); }

Message Message::system_reason(std::string words) {
  Message message("detail.system_reason");
  // words is copied into the argument before it is moved into the detail; in the other order the
  // argument would be left empty.
  message.with_text("reason", words);
  return std::move(message.with_detail(std::move(words)));
}

Message encoder_failure(std::string words) {
  // Only this exact wording maps to the out-of-memory key; any other words become an unknown
  // detail.
  if (words == "not enough memory") return Message("detail.out_of_memory").with_detail(std::move(words));
  return Message::unexpected(std::move(words));
}

Message& Message::with_text(std::string_view name, std::string value) & {
  return add(*this, name, MessageArgument::Kind::text, std::move(value));
}
Message& Message::with_number(std::string_view name, std::int64_t value) & {
  return add(*this, name, MessageArgument::Kind::number, {}, value);
}
Message& Message::with_file_name(std::string_view name, std::string value) & {
  return add(*this, name, MessageArgument::Kind::file_name, std::move(value));
}
Message& Message::with_path(std::string_view name, std::string value) & {
  return add(*this, name, MessageArgument::Kind::path, std::move(value));
}
Message& Message::with_message(std::string_view name, Message value) & {
  return add(*this, name, MessageArgument::Kind::message, {}, 0, std::make_shared<const Message>(std::move(value)));
}
Message& Message::with_detail(std::string words) & {
  detail = std::move(words);
  return *this;
}
Message& Message::with_reason(std::string words) & {
  reason = std::move(words);
  return *this;
}

std::vector<std::string> message_details(const Message& message) {
  std::vector<std::string> details;
  collect_details(message, details);
  return details;
}

std::ostream& operator<<(std::ostream& out, const Message& message) {
  // A message prints its key when it has one, otherwise its made text; e.g. system_reason("disk
  // full") prints detail.system_reason{reason=disk full} [detail] disk full.
  out << (message.key.empty() ? message.made_text : message.key);
  if (!message.arguments.empty()) {
    out << '{';
    for (std::size_t i = 0; i < message.arguments.size(); ++i) {
      const MessageArgument& argument = message.arguments[i];
      out << (i > 0 ? ", " : "") << argument.name << '=';
      if (argument.kind == MessageArgument::Kind::number) {
        out << argument.number;
      } else if (argument.kind == MessageArgument::Kind::message) {
        if (argument.message) out << *argument.message;
      } else {
        out << argument.text;
      }
    }
    out << '}';
  }
  if (!message.reason.empty()) out << ": " << message.reason;
  if (!message.detail.empty()) out << " [detail] " << message.detail;
  return out;
}

void write_message(WireWriter& out, const Message& message) { write(out, message); }

std::optional<Message> read_message(WireReader& in) {
  auto message = read(in, 0);
  // A refused message also marks the reader failed. This covers refusals the reader itself does
  // not notice, such as a bad kind byte or nesting that is too deep.
  if (!message) in.fail();
  return message;
}

}  // namespace velno
