/*
 * Copies bytes into an anonymous memory file, seals it against resizing, writing and any further
 * sealing, and maps it read-only. The other path takes a descriptor from elsewhere and maps it
 * only once its size and write seals are in place. Both paths end in map, which pairs the mapping
 * with the descriptor in one owner. The move operations hand both over and null the source, so a
 * moved-from object has nothing left to unmap.
 */
#include "platform/sealed_memory_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velno::platform {
namespace {

// F_SEAL_SEAL stops anyone adding or changing seals afterwards. F_SEAL_WRITE can be added because
// the file is only ever filled through write(), never through a writable shared mapping.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

std::string failure(std::string_view what) {
  // Reads errno when it is called, so it must run straight after the failing call, before anything
  // else can change errno.
  return std::string(what) + ": " + std::system_category().message(errno);
}

std::string map_failure(int error) {
  return "cannot map the memory file: " + std::system_category().message(error);
}

}  // namespace

SealedMemoryFile::SealedMemoryFile(SealedMemoryFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SealedMemoryFile& SealedMemoryFile::operator=(SealedMemoryFile&& other) noexcept {
  if (this != &other) {
    // The old region is unmapped first; otherwise it would be lost when data_ is overwritten.
    unmap();
    fd_ = std::move(other.fd_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SealedMemoryFile::~SealedMemoryFile() { unmap(); }

void SealedMemoryFile::unmap() noexcept {
  // munmap takes a non-const pointer. The region was mapped PROT_READ, so nothing writes through
  // it.
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

std::expected<SealedMemoryFile, int> SealedMemoryFile::map(UniqueFd fd, std::size_t size) {
  // mmap rejects a length of 0, so an empty file keeps its descriptor with a null, zero-length
  // span.
  if (size == 0) return SealedMemoryFile(std::move(fd), nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  // The raw errno is returned so that adopt can tell ENOMEM apart from other errors.
  if (data == MAP_FAILED) return std::unexpected(errno);
  return SealedMemoryFile(std::move(fd), static_cast<const std::uint8_t*>(data), size);
}

std::expected<SealedMemoryFile, std::string> SealedMemoryFile::create(
    std::span<const std::uint8_t> bytes) {
  UniqueFd fd(::memfd_create("velno-document", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return std::unexpected(failure("cannot make a memory file"));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A short write leaves the rest for the next pass, and EINTR simply retries. A result of 0
    // counts as failure, so the loop cannot spin forever.
    const ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return std::unexpected(failure("cannot fill the memory file"));
    done += static_cast<std::size_t>(wrote);
  }
  // Sealing comes after filling: once F_SEAL_WRITE is set, the writes above would fail.
  if (::fcntl(fd.get(), F_ADD_SEALS, kSeals) != 0) {
    return std::unexpected(failure("cannot seal the memory file"));
  }
  auto mapped = map(std::move(fd), bytes.size());
  if (!mapped) return std::unexpected(map_failure(mapped.error()));
  return std::move(*mapped);
}

std::expected<SealedMemoryFile, AdoptFailure> SealedMemoryFile::adopt(UniqueFd fd) {
  const int seals = ::fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0) return std::unexpected(AdoptFailure{failure("not a memory file")});
  // F_SEAL_SEAL is not demanded, since the sender may still add seals. Seals can never be removed,
  // so these three hold for the whole life of the mapping.
  if ((seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE)) !=
      (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE)) {
    return std::unexpected(AdoptFailure{"the memory file can still change"});
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(AdoptFailure{failure("cannot read the memory file's size")});
  }
  // The size is read after the seals are checked, so it can no longer change before the mapping.
  auto mapped = map(std::move(fd), static_cast<std::size_t>(info.st_size));
  // no_room is set only for ENOMEM, the error mmap gives when the address space has no room left.
  if (!mapped) return std::unexpected(AdoptFailure{map_failure(mapped.error()), mapped.error() == ENOMEM});
  return std::move(*mapped);
}

}  // namespace velno::platform
