#include "helper_wire/helper_channel.hpp"

namespace velno {
namespace {

// Every kind once: two kinds of one byte would be two case labels of one
// value, which does not compile.
constexpr bool is_helper_message_kind(HelperMessageKind kind) {
  switch (kind) {
    case HelperMessageKind::job:
    case HelperMessageKind::answer:
    case HelperMessageKind::request:
    case HelperMessageKind::facts:
    case HelperMessageKind::target:
    case HelperMessageKind::pages:
    case HelperMessageKind::progress:
    case HelperMessageKind::wanted:
    case HelperMessageKind::input:
    case HelperMessageKind::result:
    case HelperMessageKind::out_of_memory:
    case HelperMessageKind::crashed:
      return true;
  }
  return false;
}
static_assert(is_helper_message_kind(HelperMessageKind::job));

}  // namespace

std::optional<HelperMessageKind> head_kind(std::span<const std::uint8_t> head) {
  if (head.empty()) return std::nullopt;
  return static_cast<HelperMessageKind>(head[0]);
}

}  // namespace velno
