#pragma once
// A writable anonymous memory file of a fixed size, mapped shared: another
// process handed its descriptor writes into the same memory (a page image
// the page helper draws for the program). Sealed against any change of size,
// so that neither side can make the other's mapping fault.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/unique_fd.hpp"

namespace velno::platform {

class SharedMemoryBuffer {
 public:
  // A new buffer of `size` bytes (at least 1), zero-filled.
  static std::expected<SharedMemoryBuffer, std::string> create(std::size_t size);
  // A buffer received from another process, mapped once its seals show that
  // its size cannot change: its first `least` bytes (at least 1), which it
  // must hold. They are mapped in at once (the receiver writes all of them:
  // one call costs a fraction of a fault on every page of a fresh mapping).
  static std::expected<SharedMemoryBuffer, std::string> adopt(UniqueFd fd, std::size_t least);

  SharedMemoryBuffer() = default;
  SharedMemoryBuffer(SharedMemoryBuffer&& other) noexcept;
  SharedMemoryBuffer& operator=(SharedMemoryBuffer&& other) noexcept;
  SharedMemoryBuffer(const SharedMemoryBuffer&) = delete;
  SharedMemoryBuffer& operator=(const SharedMemoryBuffer&) = delete;
  ~SharedMemoryBuffer();

  int fd() const { return fd_.get(); }
  std::span<std::uint8_t> bytes() const { return {data_, size_}; }
  // True when `fd` is the memory file this buffer maps (false for an empty buffer).
  bool maps(int fd) const;
  std::size_t size() const { return size_; }

 private:
  SharedMemoryBuffer(UniqueFd fd, std::uint8_t* data, std::size_t size)
      : fd_(std::move(fd)), data_(data), size_(size) {}
  void unmap() noexcept;

  UniqueFd fd_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velno::platform
