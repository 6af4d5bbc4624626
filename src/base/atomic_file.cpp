#include "base/atomic_file.hpp"

#include "base/system_error_message.hpp"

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

// The file that writing to `path` changes: `path` itself, or the end of the
// chain of symbolic links starting there (which need not exist yet).
std::expected<fs::path, Message> link_target(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return std::unexpected(path_failure("cannot read", current, errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return std::unexpected(path_failure("cannot read link", current, ec.value()));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return std::unexpected(path_failure("cannot follow", path, ELOOP));
}

// Why a file that is there is not written over.
Message not_regular_text(const fs::path& named) {
  return Message("rt.target_not_regular_file").with_path("name", named.string());
}
Message read_only_text(const fs::path& named) {
  return Message("rt.target_read_only").with_path("name", named.string());
}

// The permission bits of the regular file at `target` (the end of any links),
// nothing when there is no file yet, or why it is not written over: a FIFO, a
// device, a folder or a read-only file is refused before anything is written.
// Messages name `named`, the path the caller was given.
std::expected<std::optional<mode_t>, Message> writable_target(const fs::path& target, const fs::path& named) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(path_failure("cannot read", named, errno));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_text(named));
  // No write bit at all is read-only also for a user the system lets write anyway.
  if ((st.st_mode & 0222) == 0) return std::unexpected(read_only_text(named));
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EROFS || errno == EPERM) return std::unexpected(read_only_text(named));
    return std::unexpected(path_failure("cannot write", named, errno));
  }
  return static_cast<mode_t>(st.st_mode & 0777);
}

std::string random_letters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[10] = {};
  if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    // No entropy source: the exclusive create below still refuses clashes.
    const auto seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::clock());
    for (std::size_t i = 0; i < sizeof noise; ++i) noise[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string letters;
  for (unsigned char n : noise) letters += kLetters[n % (sizeof kLetters - 1)];
  return letters;
}

// Why write_temp_file failed; `writing` once the file was created.
struct TempFileError {
  Message message;
  bool writing = false;
};

// A new file beside `target`, holding `bytes` and closed. Its name is short
// and of its own (".tmp-" and ten random letters), not `target`'s with a
// suffix, so that every name the folder takes for `target` can be written.
// `mode` is the file's permission bits; absent, the usual mode under the umask.
// Messages name `named`, the file being written, never the temporary file.
std::expected<fs::path, TempFileError> write_temp_file(const fs::path& target, const fs::path& named,
                                                       std::span<const std::uint8_t> bytes,
                                                       std::optional<mode_t> mode) {
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameTries && fd < 0; ++attempt) {
    temp = target.parent_path() / (".tmp-" + random_letters());
    // A file that will get a kept mode starts private; a new one takes the umask.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(TempFileError{path_failure("cannot create", named, errno)});
  }
  if (fd < 0) return std::unexpected(TempFileError{path_failure("cannot create", named, EEXIST)});
  auto fail = [&](std::string_view what, int err, bool writing) -> std::expected<fs::path, TempFileError> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(TempFileError{path_failure(what, named, err), writing});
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
    return std::unexpected(TempFileError{path_failure("cannot close", named, err), true});
  }
  return temp;
}

}  // namespace

std::expected<void, Message> replace_file(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes) {
  auto target = link_target(path);
  if (!target) return std::unexpected(std::move(target.error()));
  auto mode = writable_target(*target, path);
  if (!mode) return std::unexpected(std::move(mode.error()));
  auto temp = write_temp_file(*target, path, bytes, *mode);
  if (!temp) return std::unexpected(std::move(temp.error().message));
  if (::rename(temp->c_str(), target->c_str()) != 0) {
    const int err = errno;
    ::unlink(temp->c_str());
    return std::unexpected(path_failure("cannot replace", path, err));
  }
  return {};
}

std::expected<void, Message> replace_file(const std::filesystem::path& path, std::string_view text) {
  return replace_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace detail {

std::expected<void, CreateFileError> link_new_file(const std::filesystem::path& temp,
                                                   const std::filesystem::path& path) {
  if (::link(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(CreateFileError{err == EEXIST, path_failure("cannot create", path, err)});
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
    return std::unexpected(CreateFileError{true, path_failure("cannot create", path, EEXIST)});
  }
  auto temp = write_temp_file(path, path, bytes, std::nullopt);
  if (!temp) return std::unexpected(CreateFileError{false, std::move(temp.error().message), temp.error().writing});
  if (::renameat2(AT_FDCWD, temp->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int err = errno;
  // File systems without the no-replace flag still refuse to link over a name.
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return detail::link_new_file(*temp, path);
  ::unlink(temp->c_str());
  return std::unexpected(CreateFileError{err == EEXIST, path_failure("cannot create", path, err)});
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(path_failure("cannot open", path, errno).detail);
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::unexpected(path_failure("cannot read", path, errno).detail);
  return std::move(out).str();
}

}  // namespace velno
