#include "engine/carried_pdfium.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "base/embedded.hpp"
#include "base/text_encoding.hpp"
#include "engine/carried_pdfium_digest.hpp"
#include "engine/pdfium_search.hpp"
#include "platform/known_folders.hpp"

#if VELNO_CARRIES_PDFIUM
VELNO_EMBEDDED(velno_pdfium_so)
#endif

namespace velno {
namespace {

std::string system_error_text(int error) { return std::system_category().message(error); }

PdfiumLoadError cache_error(std::string text) {
  return PdfiumLoadError{PdfiumLoadError::Kind::cache_directory, std::move(text), {}};
}

PdfiumLoadError extraction_error(std::string text) {
  return PdfiumLoadError{PdfiumLoadError::Kind::archive_extraction, std::move(text), {}};
}

std::span<const unsigned char> carried_bytes() {
#if VELNO_CARRIES_PDFIUM
  return velno_embedded_velno_pdfium_so();
#else
  return {};
#endif
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Creates every missing folder of `folder` private to the user, then makes
// sure the folder itself is a real directory only the user can change, in a
// parent nobody else can rename it out of.
std::optional<PdfiumLoadError> prepare_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return cache_error(system_error_text(errno) + ": " + partial.string());
    }
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return cache_error(system_error_text(errno) + ": " + folder.string());
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return cache_error("not a folder of this user: " + folder.string());
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return cache_error(system_error_text(errno) + ": " + folder.string());
  }
  const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : ".";
  struct stat parent_info {};
  if (::stat(parent.c_str(), &parent_info) != 0) {
    return cache_error(system_error_text(errno) + ": " + parent.string());
  }
  const bool others_may_rename = (parent_info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
                                 (parent_info.st_mode & S_ISVTX) == 0;
  const bool owner_ok = parent_info.st_uid == ::geteuid() || parent_info.st_uid == 0;
  if (others_may_rename || !owner_ok) {
    return cache_error("folder open to other users: " + parent.string());
  }
  return std::nullopt;
}

// True when `path` is a regular file (not a link) of the carried copy's size
// whose bytes are the carried bytes. Comparing with the bytes the program
// carries is at least as strict as comparing checksums and costs a read and a
// memory comparison instead of a hash.
bool holds_carried_copy(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool matches = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                 static_cast<std::uint64_t>(info.st_size) == carried_pdfium_size &&
                 carried_bytes().size() == carried_pdfium_size;
  if (matches) {
    const std::span<const unsigned char> expected = carried_bytes();
    std::vector<unsigned char> block(1 << 20);
    std::size_t done = 0;
    while (matches) {
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      const auto length = static_cast<std::size_t>(got);
      matches = length <= expected.size() - done &&
                std::memcmp(block.data(), expected.data() + done, length) == 0;
      done += length;
    }
    matches = matches && done == expected.size();
  }
  ::close(fd);
  return matches;
}

std::optional<std::string> write_all(int fd, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return system_error_text(wrote < 0 ? errno : EIO);
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(fd) != 0) return system_error_text(errno);
  return std::nullopt;
}

// Writes the carried bytes to a new temporary file beside `path`, checks it
// and renames it into place.
std::optional<PdfiumLoadError> write_carried_copy(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& reason) {
    return extraction_error("Failed to write bundled pdfium to " + path.string() + ": " + reason);
  };
  std::string pattern = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return failed(system_error_text(errno));
  const std::filesystem::path temporary = pattern;
  auto error = write_all(fd, carried_bytes());
  ::close(fd);
  if (!error && !holds_carried_copy(temporary)) error = "the written copy does not match the carried bytes";
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = system_error_text(errno);
  if (error) {
    ::unlink(temporary.c_str());
    return failed(*error);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::filesystem::path, PdfiumLoadError> pdfium_cache_dir(
    const DataFolderLookup& data_folder) {
  const std::string leaf = "pdfium-" + std::to_string(carried_pdfium_build);
  if (auto value = environment("PDFIUM_AUTO_CACHE_DIR"); value && is_valid_utf8(*value)) {
    return std::filesystem::path(*value) / leaf;
  }
  std::filesystem::path base;
  if (auto xdg = environment("XDG_CACHE_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".cache";
  } else if (auto data = data_folder(); data && data->is_absolute()) {
    base = *data;
  } else {
    // A shared temporary folder is no place for a library the program loads.
    return std::unexpected(
        cache_error("no private folder of this user for the carried copy "
                    "(XDG_CACHE_HOME, HOME and the data folder are unknown)"));
  }
  return base / "tavrin" / leaf;
}

std::expected<std::filesystem::path, PdfiumLoadError> pdfium_cache_dir() {
  return pdfium_cache_dir(platform::user_data_dir);
}

std::expected<std::string, PdfiumLoadError> ensure_carried_pdfium_in(
    const std::filesystem::path& folder) {
  if (carried_bytes().empty()) {
    return std::unexpected(extraction_error("this build carries no PDFium library"));
  }
  if (carried_bytes().size() != carried_pdfium_size) {
    return std::unexpected(extraction_error("the carried PDFium library has the wrong size"));
  }
  if (auto error = prepare_private_folder(folder)) return std::unexpected(*error);
  const std::filesystem::path path = folder / pdfium_library_name;
  if (!holds_carried_copy(path)) {
    if (auto error = write_carried_copy(path)) return std::unexpected(*error);
  }
  return path.string();
}

namespace {

// The path cache, and the lock that makes a caller wait for a check or a
// write already under way instead of doing it again.
std::mutex& carried_path_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string>& carried_path_cache() {
  static std::optional<std::string> cached;
  return cached;
}

}  // namespace

std::expected<std::string, PdfiumLoadError> ensure_carried_pdfium() {
  std::lock_guard lock(carried_path_mutex());
  std::optional<std::string>& cached = carried_path_cache();
  if (cached) return *cached;
  const auto folder = pdfium_cache_dir();
  if (!folder) return std::unexpected(folder.error());
  auto path = ensure_carried_pdfium_in(*folder);
  if (path) cached = *path;
  return path;
}

bool check_carried_pdfium() {
  if (carried_bytes().empty() || carried_bytes().size() != carried_pdfium_size) return false;
  std::lock_guard lock(carried_path_mutex());
  std::optional<std::string>& cached = carried_path_cache();
  if (cached) return true;
  const auto folder = pdfium_cache_dir();
  if (!folder) return false;
  const std::filesystem::path path = *folder / pdfium_library_name;
  // Only a copy that is already in place and intact is taken; writing one
  // stays with the first load that needs it.
  if (holds_carried_copy(path) && !prepare_private_folder(*folder)) cached = path.string();
  return cached.has_value();
}

std::expected<PdfiumInstance, PdfiumLoadError> load_carried_pdfium() {
  auto path = ensure_carried_pdfium();
  if (!path) return std::unexpected(path.error());
  return bind_pdfium_library(*path);
}

}  // namespace velno
