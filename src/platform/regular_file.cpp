/*
 * Opens a file for reading only after stat shows a regular file. The open is non-blocking, and
 * fstat checks the descriptor again, so a path swapped for a FIFO or a device in between cannot
 * stall the open or be read. RegularFile owns the descriptor and records the size and identity
 * from that fstat. read_file_at and read_whole_file read it with pread. The two path-level readers
 * turn failures into a Message or a string that names the file.
 */
#include "platform/regular_file.hpp"

#include "base/system_error_message.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velno::platform {
namespace {

constexpr const char* kNotRegular = "not a regular file";

// `at_status` is set only for an fstat failure on an open file, which callers word as "cannot
// inspect".
RegularFileError system_failure(int error, bool at_status = false) {
  return RegularFileError{at_status, std::system_category().message(error), error};
}

// Joins the modification time's seconds and nanoseconds into one count: 2 s and 5 ns give
// 2000000005.
FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::uint64_t>(info.st_size),
                      std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return identity_of(info);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), identity_(other.identity_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held until now is closed before the other's is taken.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    identity_ = other.identity_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<RegularFile, RegularFileError> open_regular_file(const std::filesystem::path& path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    return std::unexpected(system_failure(errno));
  }
  // This error has number 0, which read_regular_file uses to tell it apart from a system failure.
  if (!S_ISREG(before.st_mode)) return std::unexpected(RegularFileError{false, kNotRegular});

  // The path may have been replaced since: the open must not wait on what is
  // there now, and what it opened is checked again.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(system_failure(errno));
  // Owning the descriptor at once means each early return below closes it.
  RegularFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(system_failure(errno, true));
  if (!S_ISREG(info.st_mode)) return std::unexpected(RegularFileError{false, kNotRegular});
  // Reads from a regular file never wait; they behave as without the flag.
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags >= 0) ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  // Size and identity come from the open descriptor's fstat, not from the earlier stat of the
  // path.
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  file.identity_ = identity_of(info);
  return file;
}

std::expected<std::size_t, std::error_code> read_file_at(const RegularFile& file, std::uint64_t offset,
                                                     std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::pread(file.fd(), buffer.data() + filled, buffer.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    // A read of 0 is the end of the file; a short count is returned as it is.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_whole_file(const RegularFile& file) {
  // The buffer starts at the size found at open and grows by 64 KiB whenever it fills, so bytes
  // appended since are read too. A 10-byte file fills 10 bytes and grows to 65546. The next read
  // returns 0, and the result is cut back to 10.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    const auto got = read_file_at(file, filled, std::span(bytes).subspan(filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

namespace {

// open_regular_file with a failure that names the file.
std::expected<RegularFile, std::string> open_named_file(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (file) return std::move(*file);
  const char* what = file.error().at_status ? "cannot inspect " : "cannot open ";
  return std::unexpected(what + path.string() + ": " + file.error().reason);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> read_regular_file(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) {
    const RegularFileError& error = file.error();
    // A file that is not regular gets its own message key instead of the system's words.
    if (error.number == 0) {
      return std::unexpected(Message("rt.target_not_regular_file")
                                 .with_path("name", path.string())
                                 .with_detail("cannot open " + path.string() + ": " + error.reason));
    }
    return std::unexpected(path_failure(error.at_status ? "cannot inspect" : "cannot open", path, error.number));
  }
  auto bytes = read_whole_file(*file);
  if (!bytes) return std::unexpected(path_failure("cannot read", path, bytes.error().value()));
  return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> read_regular_file_up_to(
    const std::filesystem::path& path, std::uint64_t limit) {
  auto file = open_named_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const std::string too_large = "cannot read " + path.string() + ": larger than " + std::to_string(limit) + " bytes";
  if (file->size() > limit) return std::unexpected(too_large);
  // One byte beyond the limit is read so that growth after the open shows. With a limit of 100,
  // getting 101 bytes means the file is now larger.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(limit) + 1);
  const auto got = read_file_at(*file, 0, bytes);
  if (!got) return std::unexpected("cannot read " + path.string() + ": " + got.error().message());
  if (*got > limit) return std::unexpected(too_large);
  bytes.resize(*got);
  return bytes;
}

}  // namespace velno::platform
