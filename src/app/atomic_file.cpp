#include "app/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velno {
namespace {

std::string os_error(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp-XXXXXX";
  std::string pattern = temp.string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(os_error("cannot create", temp, errno));
  const std::filesystem::path temp_path(pattern);
  auto fail = [&](std::string_view what, int err) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(temp_path.c_str());
    return std::unexpected(os_error(what, temp_path, err));
  };
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush", errno);
  // mkstemp creates the file readable by its owner only; give it the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, static_cast<mode_t>(0666 & ~mask)) != 0) return fail("cannot set mode of", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp_path.c_str());
    return std::unexpected(os_error("cannot close", temp_path, err));
  }
  if (::rename(temp_path.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_path.c_str());
    return std::unexpected(os_error("cannot replace", path, err));
  }
  return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text) {
  return replace_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(os_error("cannot open", path, errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::unexpected(os_error("cannot read", path, errno));
  return std::move(out).str();
}

}  // namespace velno
