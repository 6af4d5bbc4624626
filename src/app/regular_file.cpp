/*
 * Reads a whole file through one descriptor. The descriptor is opened without blocking, checked to
 * be a regular file, and closed on every return by the Closer.
 */
#include "app/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velno {
namespace {

std::string failure(const std::filesystem::path& file, std::string_view what, int error) {
  return "cannot " + std::string(what) + " " + file.string() + ": " +
         std::system_category().message(error);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_regular_file(
    const std::filesystem::path& file) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(failure(file, "open", errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(failure(file, "inspect", errno));
  // A directory, FIFO or device is refused here, before any read is attempted.
  if (!S_ISREG(info.st_mode))
    return std::unexpected("cannot read " + file.string() + ": not a regular file");
  // The buffer starts at the size fstat reported. When it fills up it grows by 64 KiB, so a file
  // that grew after fstat is still read to its end. The resize at the end trims the buffer for a
  // file that shrank.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      // A read interrupted by a signal is simply retried.
      if (errno == EINTR) continue;
      return std::unexpected(failure(file, "read", errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace velno
