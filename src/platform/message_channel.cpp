/*
 * Frames messages over a stream socket as a 12-byte length prefix, then the head, then the body,
 * with at most one descriptor passed as SCM_RIGHTS ancillary data. send writes the three parts
 * with sendmsg and moves past short writes. It attaches the descriptor only until one write
 * succeeds. receive reads the prefix, checks both lengths against their ceilings, then reads the
 * head and body. Each of these reads goes through read_exactly, which polls against an optional
 * deadline and keeps the first descriptor that arrives.
 */
#include "platform/message_channel.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velno::platform {
namespace {

// Every message starts with the head's length (32 bits) and the body's
// length (64 bits), little-endian.
constexpr std::size_t kPrefixSize = 12;
// Ceilings checked on both sides: 1 MiB for a head and 4 GiB for a body. A received prefix above
// either is treated as a broken channel.
constexpr std::uint32_t kMaxHead = 1u << 20;
constexpr std::uint64_t kMaxBody = std::uint64_t{1} << 32;

std::string system_text(int error) { return std::system_category().message(error); }

// Lengths are written low byte first: a 300-byte head (0x12C) gives 0x2C, 0x01, 0, 0 as the first
// four bytes.
std::array<std::uint8_t, kPrefixSize> prefix_for(std::size_t head, std::size_t body) {
  std::array<std::uint8_t, kPrefixSize> prefix{};
  for (std::size_t i = 0; i < 4; ++i) prefix[i] = static_cast<std::uint8_t>(head >> (8 * i));
  for (std::size_t i = 0; i < 8; ++i) prefix[4 + i] = static_cast<std::uint8_t>(std::uint64_t{body} >> (8 * i));
  return prefix;
}

// Reads exactly `size` bytes into `into`, collecting a descriptor that comes
// with them. `first` tells whether nothing of the message has arrived yet.
std::expected<void, ReceiveError> read_exactly(int socket, std::uint8_t* into, std::size_t size,
                                               std::optional<Deadline> deadline, bool first,
                                               UniqueFd& received_fd) {
  std::size_t done = 0;
  while (done < size) {
    int wait_ms = -1;
    if (deadline) {
      // Rounding up stops 0.4 ms of remaining time from becoming 0 and reporting a timeout too
      // early. The cap keeps the wait within poll's int.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::unexpected(ReceiveError{ReceiveError::Kind::timed_out, "no answer in time"});
      wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
    }
    pollfd ready{socket, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return std::unexpected(ReceiveError{ReceiveError::Kind::broken, system_text(errno)});
    if (polled == 0) continue;  // the deadline is looked at again above

    iovec part{into + done, size - done};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec as it arrives, before it is
    // wrapped.
    const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::unexpected(ReceiveError{ReceiveError::Kind::broken, system_text(errno)});
    if (got == 0) {
      // `first` is true only while reading the prefix, so end of stream before any byte of it is
      // an orderly close. End of stream anywhere later breaks the message.
      if (first && done == 0) return std::unexpected(ReceiveError{ReceiveError::Kind::closed, "the channel was closed"});
      return std::unexpected(ReceiveError{ReceiveError::Kind::broken, "the channel closed part way through a message"});
    }
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
      if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
      // The item's length covers its header plus the ints, so this is the number of descriptors it
      // carries.
      const std::size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(item) + i * sizeof(int), sizeof fd);
        // Only the first descriptor of a message is kept; any further one is closed at once.
        if (!received_fd) {
          received_fd.reset(fd);
        } else {
          ::close(fd);
        }
      }
    }
    done += static_cast<std::size_t>(got);
    first = false;
  }
  return {};
}

}  // namespace

std::expected<std::pair<MessageChannel, MessageChannel>, std::string> MessageChannel::pair() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::unexpected("cannot make a channel: " + system_text(errno));
  }
  // A stream socket keeps the bytes in order but not where each message ends, hence the length
  // prefix.
  return std::pair(MessageChannel(UniqueFd(ends[0])), MessageChannel(UniqueFd(ends[1])));
}

// Builds the same prefix send would, with a body length of 0, followed by the head. A raw write()
// of these bytes is therefore read by receive as an ordinary message.
std::vector<std::uint8_t> MessageChannel::frame_bytes(std::span<const std::uint8_t> head) {
  const auto prefix = prefix_for(head.size(), 0);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(prefix.size() + head.size());
  for (const std::uint8_t byte : prefix) bytes.push_back(byte);
  for (const std::uint8_t byte : head) bytes.push_back(byte);
  return bytes;
}

std::expected<void, std::string> MessageChannel::send(std::span<const std::uint8_t> head,
                                                      std::span<const std::uint8_t> body, int fd) const {
  if (head.size() > kMaxHead || body.size() > kMaxBody) return std::unexpected("message too long");
  const auto prefix = prefix_for(head.size(), body.size());
  // iovec takes non-const pointers; the bytes are only read.
  std::array<iovec, 3> parts{{{const_cast<std::uint8_t*>(prefix.data()), prefix.size()},
                              {const_cast<std::uint8_t*>(head.data()), head.size()},
                              {const_cast<std::uint8_t*>(body.data()), body.size()}}};
  std::size_t first_part = 0;
  // A fd of -1 counts as already sent, so no control data is attached.
  bool fd_sent = fd < 0;
  while (first_part < parts.size()) {
    // Empty parts are skipped; with an empty head and body only the 12 prefix bytes are sent.
    if (parts[first_part].iov_len == 0) {
      ++first_part;
      continue;
    }
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &parts[first_part];
    message.msg_iovlen = parts.size() - first_part;
    // The descriptor rides on each attempt until a sendmsg succeeds. After that the kernel has
    // taken it, and later writes carry none.
    if (!fd_sent) {
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      cmsghdr* item = CMSG_FIRSTHDR(&message);
      item->cmsg_level = SOL_SOCKET;
      item->cmsg_type = SCM_RIGHTS;
      item->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(item), &fd, sizeof fd);
    }
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error rather than a SIGPIPE that would end
    // the process.
    const ssize_t wrote = ::sendmsg(fd_.get(), &message, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::unexpected("cannot send: " + system_text(errno));
    fd_sent = true;
    auto left = static_cast<std::size_t>(wrote);
    // Moves past what the kernel took. With parts of 12, 5 and 100 bytes, a write of 20 empties
    // the prefix and head and leaves 97 body bytes, from the body's fourth byte.
    while (left > 0 && first_part < parts.size()) {
      const std::size_t taken = std::min(left, parts[first_part].iov_len);
      parts[first_part].iov_base = static_cast<std::uint8_t*>(parts[first_part].iov_base) + taken;
      parts[first_part].iov_len -= taken;
      left -= taken;
      if (parts[first_part].iov_len == 0) ++first_part;
    }
  }
  return {};
}

bool MessageChannel::wait_for_message(std::chrono::milliseconds wait) const {
  // The end time is fixed once, so a retry after EINTR shortens the wait instead of restarting it.
  const auto until = std::chrono::steady_clock::now() + wait;
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{fd_.get(), POLLIN, 0};
    // A wait already past becomes 0, a single check. A ready socket or a failed poll both give
    // true.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    // A failed poll is left to the receive that follows.
    return polled != 0;
  }
}

std::expected<ChannelMessage, ReceiveError> MessageChannel::receive(std::optional<Deadline> deadline) const {
  ChannelMessage message;
  std::array<std::uint8_t, kPrefixSize> prefix{};
  // The descriptor may come with any byte of the message, so all three reads collect it into
  // message.fd.
  if (auto read = read_exactly(fd_.get(), prefix.data(), prefix.size(), deadline, true, message.fd); !read) {
    return std::unexpected(read.error());
  }
  std::uint32_t head_size = 0;
  std::uint64_t body_size = 0;
  for (std::size_t i = 0; i < 4; ++i) head_size |= std::uint32_t{prefix[i]} << (8 * i);
  for (std::size_t i = 0; i < 8; ++i) body_size |= std::uint64_t{prefix[4 + i]} << (8 * i);
  // Lengths are checked before the buffers are sized, so a corrupt prefix cannot ask for more than
  // the two ceilings.
  if (head_size > kMaxHead || body_size > kMaxBody) {
    return std::unexpected(ReceiveError{ReceiveError::Kind::broken, "message too long"});
  }
  message.head.resize(head_size);
  message.body.resize(static_cast<std::size_t>(body_size));
  if (auto read = read_exactly(fd_.get(), message.head.data(), head_size, deadline, false, message.fd); !read) {
    return std::unexpected(read.error());
  }
  // A zero-length head or body returns from read_exactly at once, without polling.
  if (auto read = read_exactly(fd_.get(), message.body.data(), message.body.size(), deadline, false, message.fd);
      !read) {
    return std::unexpected(read.error());
  }
  return message;
}

}  // namespace velno::platform
