#pragma once
// One end of a pair of connected local sockets that carries whole messages
// between two processes: a short head, a body, and at most one file
// descriptor. Sending blocks until the message is written; receiving waits,
// until a deadline when one is given.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.hpp"

namespace velno::platform {

struct ChannelMessage {
  std::vector<std::uint8_t> head;
  std::vector<std::uint8_t> body;
  UniqueFd fd;  // the descriptor sent with the message, if any
};

struct ReceiveError {
  enum class Kind {
    closed,     // the other end closed the channel between two messages
    timed_out,  // no whole message before the deadline
    broken,     // the channel failed, or closed part way through a message
  };
  Kind kind = Kind::broken;
  std::string detail;
};

using Deadline = std::chrono::steady_clock::time_point;

class MessageChannel {
 public:
  static std::expected<std::pair<MessageChannel, MessageChannel>, std::string> pair();

  MessageChannel() = default;
  explicit MessageChannel(UniqueFd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  UniqueFd release() { return std::move(fd_); }

  // `fd` (when not -1) travels with the message; the sender keeps its own.
  std::expected<void, std::string> send(std::span<const std::uint8_t> head,
                                        std::span<const std::uint8_t> body = {}, int fd = -1) const;
  std::expected<ChannelMessage, ReceiveError> receive(std::optional<Deadline> deadline = std::nullopt) const;
  // Waits up to `wait` for something to read (a message, or the other end
  // closing); false when nothing came. Reads nothing.
  bool wait_for_message(std::chrono::milliseconds wait) const;

  // The bytes of a message with this head and no body, as they travel: for a
  // sender that can only call write() (a signal handler).
  static std::vector<std::uint8_t> frame_bytes(std::span<const std::uint8_t> head);

 private:
  UniqueFd fd_;
};

}  // namespace velno::platform
