#pragma once
// Opening a file for reading only when it is a regular file. A FIFO, a device
// or a folder is refused from its status alone, before anything opens it, so
// no open waits for a writer and no read runs without end; the open itself
// does not wait either, and the file's status is checked again once it is open.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/message.hpp"

namespace velno::platform {

// Which file a path led to when it was looked at: its device and inode, its
// size and the time its bytes last changed. Two looks that agree in all of
// these found the same file as it was; a file replaced by another, written
// again or truncated differs.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path` (one stat, nothing opened); none
// when the path leads nowhere, cannot be looked at or is not a regular file.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path);

struct RegularFileError {
  // True when the file was opened but its status could not be read then.
  bool at_status = false;
  // The system's text, or "not a regular file".
  std::string reason;
  // The system's error number; 0 for a file that is not a regular one.
  int number = 0;
};

// A regular file open for reading, closed with the object.
class RegularFile {
 public:
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // The file's identity when it was opened.
  const FileIdentity& identity() const { return identity_; }

 private:
  friend std::expected<RegularFile, RegularFileError> open_regular_file(
      const std::filesystem::path&);
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
};

// The file at `path` open for reading, or why not.
std::expected<RegularFile, RegularFileError> open_regular_file(const std::filesystem::path& path);

// Reads from `offset` until `buffer` is full or the file ends: the number of
// bytes read, or the system's error when a read fails.
std::expected<std::size_t, std::error_code> read_file_at(const RegularFile& file, std::uint64_t offset,
                                                     std::span<std::uint8_t> buffer);

// Every byte of the open file from its start, also those added since it was
// opened; the system's error when a read fails.
std::expected<std::vector<std::uint8_t>, std::error_code> read_whole_file(const RegularFile& file);

// The whole regular file at `path`; on failure the program's words for the
// step that failed on the file, the system's words their detail.
std::expected<std::vector<std::uint8_t>, Message> read_regular_file(const std::filesystem::path& path);

// The regular file at `path` when it holds at most `limit` bytes. A larger
// one is refused from its size alone, and one that grows past `limit` while
// it is read after reading `limit` + 1 bytes of it; the message names the file
// and the cause.
std::expected<std::vector<std::uint8_t>, std::string> read_regular_file_up_to(
    const std::filesystem::path& path, std::uint64_t limit);

}  // namespace velno::platform
