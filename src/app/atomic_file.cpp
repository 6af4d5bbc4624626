#include "app/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace velno {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // the kernel's own limit
constexpr int kTempNameTries = 100;

std::string os_error(std::string_view what, const fs::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// The file that writing to `path` changes: `path` itself, or the end of the
// chain of symbolic links starting there (which need not exist yet).
std::expected<fs::path, std::string> link_target(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return std::unexpected(os_error("cannot read", current, errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return std::unexpected(os_error("cannot read link", current, ec.value()));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return std::unexpected(os_error("cannot follow", path, ELOOP));
}

std::string random_suffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    // No entropy source: the exclusive create below still refuses clashes.
    const auto seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::clock());
    for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (unsigned char n : noise) suffix += kLetters[n % (sizeof kLetters - 1)];
  return suffix;
}

// Why write_temp_file failed; `writing` once the file was created.
struct TempFileError {
  std::string message;
  bool writing = false;
};

// A new, private-named file beside `target`, holding `bytes` and closed.
// `mode` is the file's permission bits; absent, the usual mode under the umask.
std::expected<fs::path, TempFileError> write_temp_file(const fs::path& target, std::span<const std::uint8_t> bytes,
                                                       std::optional<mode_t> mode) {
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameTries && fd < 0; ++attempt) {
    temp = target;
    temp += ".tmp-" + random_suffix();
    // A file that will get a kept mode starts private; a new one takes the umask.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(TempFileError{os_error("cannot create", temp, errno)});
  }
  if (fd < 0) return std::unexpected(TempFileError{os_error("cannot create", temp, EEXIST)});
  auto fail = [&](std::string_view what, int err, bool writing) -> std::expected<fs::path, TempFileError> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(TempFileError{os_error(what, temp, err), writing});
  };
  if (mode) {
    struct stat st{};
    // Some file systems have one fixed mode and refuse chmod; leave those alone.
    if (::fstat(fd, &st) != 0) return fail("cannot read", errno, false);
    if ((st.st_mode & 07777) != *mode && ::fchmod(fd, *mode) != 0) return fail("cannot set mode of", errno, false);
  }
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno, true);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush", errno, true);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(TempFileError{os_error("cannot close", temp, err), true});
  }
  return temp;
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes) {
  auto target = link_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  std::optional<mode_t> mode;
  struct stat st{};
  if (::stat(target->c_str(), &st) == 0) mode = static_cast<mode_t>(st.st_mode & 0777);
  auto temp = write_temp_file(*target, bytes, mode);
  if (!temp) return std::unexpected(std::move(temp.error().message));
  if (::rename(temp->c_str(), target->c_str()) != 0) {
    const int err = errno;
    ::unlink(temp->c_str());
    return std::unexpected(os_error("cannot replace", *target, err));
  }
  return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text) {
  return replace_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace detail {

std::expected<void, CreateFileError> link_new_file(const std::filesystem::path& temp,
                                                   const std::filesystem::path& path) {
  if (::link(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(CreateFileError{err == EEXIST, os_error("cannot create", path, err)});
  }
  ::unlink(temp.c_str());
  return {};
}

}  // namespace detail

std::expected<void, CreateFileError> create_new_file(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes) {
  // Taken already: refused before anything is written. A name that appears
  // while the bytes are written is refused by the rename below.
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    return std::unexpected(CreateFileError{true, os_error("cannot create", path, EEXIST)});
  }
  auto temp = write_temp_file(path, bytes, std::nullopt);
  if (!temp) return std::unexpected(CreateFileError{false, std::move(temp.error().message), temp.error().writing});
  if (::renameat2(AT_FDCWD, temp->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int err = errno;
  // File systems without the no-replace flag still refuse to link over a name.
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return detail::link_new_file(*temp, path);
  ::unlink(temp->c_str());
  return std::unexpected(CreateFileError{err == EEXIST, os_error("cannot create", path, err)});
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
