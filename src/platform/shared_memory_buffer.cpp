/*
 * Creates or adopts a memory file shared read-write between processes. create sizes the file,
 * seals its size and the seal set, then maps it. adopt checks the size seals and a minimum length,
 * then maps only the requested prefix. Each object owns both the descriptor and the mapping. maps
 * compares the file behind another descriptor with its own.
 */
#include "platform/shared_memory_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velno::platform {
namespace {

// There is no write seal: both sides must keep writing through their shared mappings.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

std::string failure(std::string_view what) {
  return std::string(what) + ": " + std::system_category().message(errno);
}

std::expected<std::uint8_t*, std::string> map_shared(int fd, std::size_t size, int flags = 0) {
  // MAP_SHARED makes each write visible to every process that maps the same file.
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | flags, fd, 0);
  if (data == MAP_FAILED) return std::unexpected(failure("cannot map the memory buffer"));
  return static_cast<std::uint8_t*>(data);
}

}  // namespace

SharedMemoryBuffer::SharedMemoryBuffer(SharedMemoryBuffer&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemoryBuffer& SharedMemoryBuffer::operator=(SharedMemoryBuffer&& other) noexcept {
  if (this != &other) {
    unmap();
    fd_ = std::move(other.fd_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SharedMemoryBuffer::~SharedMemoryBuffer() { unmap(); }

void SharedMemoryBuffer::unmap() noexcept {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool SharedMemoryBuffer::maps(int fd) const {
  if (data_ == nullptr) return false;
  struct stat mine {};
  struct stat theirs {};
  if (::fstat(fd_.get(), &mine) != 0 || ::fstat(fd, &theirs) != 0) return false;
  // Two descriptors refer to the same memory file when both device and inode match, even though
  // their numbers differ, as with one received from another process.
  return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

std::expected<SharedMemoryBuffer, std::string> SharedMemoryBuffer::create(std::size_t size) {
  // A file of length 0 would leave nothing to map, and mmap rejects a zero length, so an empty
  // request becomes one byte.
  if (size == 0) size = 1;
  UniqueFd fd(::memfd_create("velno-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return std::unexpected(failure("cannot make a memory buffer"));
  // ftruncate zero-fills the new length.
  if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    return std::unexpected(failure("cannot size the memory buffer"));
  }
  // F_SEAL_SEAL stops anyone, the receiver included, from adding further seals such as a write
  // seal after this point.
  if (::fcntl(fd.get(), F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0) {
    return std::unexpected(failure("cannot seal the memory buffer"));
  }
  auto data = map_shared(fd.get(), size);
  if (!data) return std::unexpected(data.error());
  return SharedMemoryBuffer(std::move(fd), *data, size);
}

std::expected<SharedMemoryBuffer, std::string> SharedMemoryBuffer::adopt(UniqueFd fd, std::size_t least) {
  const int seals = ::fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0) return std::unexpected(failure("not a memory buffer"));
  // Without both size seals the sender could shrink the file, and this side's accesses past the
  // new end would fault.
  if ((seals & kSizeSeals) != kSizeSeals) return std::unexpected("the memory buffer can still change its size");
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(failure("cannot read the memory buffer's size"));
  // least == 0 is refused because mmap cannot map zero bytes. For example, a 4096-byte file
  // adopted with least 8192 fails here rather than faulting on a later access.
  if (least == 0 || static_cast<std::size_t>(info.st_size) < least) {
    return std::unexpected("the memory buffer is too small");
  }
  // Only the first least bytes are mapped, so size() reports least, not the file's size.
  // MAP_POPULATE faults those pages in during this one call.
  auto data = map_shared(fd.get(), least, MAP_POPULATE);
  if (!data) return std::unexpected(data.error());
  return SharedMemoryBuffer(std::move(fd), *data, least);
}

}  // namespace velno::platform
