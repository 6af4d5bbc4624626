#pragma once
// Bytes in an anonymous memory file sealed against every change of size or
// content, mapped read-only. Another process handed its descriptor reads
// exactly these bytes, without a copy, however long it keeps them.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/unique_fd.hpp"

namespace velno::platform {

// Why a file received from another process cannot be read.
struct AdoptFailure {
  std::string message;
  // This process had no room to map it (its address space is limited).
  bool no_room = false;
};

class SealedMemoryFile {
 public:
  // A new file holding a copy of `bytes`.
  static std::expected<SealedMemoryFile, std::string> create(std::span<const std::uint8_t> bytes);
  // A file received from another process, mapped once its seals show that
  // nobody can change it any more.
  static std::expected<SealedMemoryFile, AdoptFailure> adopt(UniqueFd fd);

  SealedMemoryFile(SealedMemoryFile&& other) noexcept;
  SealedMemoryFile& operator=(SealedMemoryFile&& other) noexcept;
  SealedMemoryFile(const SealedMemoryFile&) = delete;
  SealedMemoryFile& operator=(const SealedMemoryFile&) = delete;
  ~SealedMemoryFile();

  int fd() const { return fd_.get(); }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  SealedMemoryFile(UniqueFd fd, const std::uint8_t* data, std::size_t size)
      : fd_(std::move(fd)), data_(data), size_(size) {}
  // The error number of a failed mapping.
  static std::expected<SealedMemoryFile, int> map(UniqueFd fd, std::size_t size);
  void unmap() noexcept;

  UniqueFd fd_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velno::platform
