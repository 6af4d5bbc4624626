#include "engine/pdfium_file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velno {

PdfiumFileReader::PdfiumFileReader(int fd, unsigned long length) : fd_(fd) {
  access_.m_FileLen = length;
  access_.m_GetBlock = &PdfiumFileReader::read_block;
  access_.m_Param = this;
}

PdfiumFileReader::~PdfiumFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::unique_ptr<PdfiumFileReader>, std::string> PdfiumFileReader::open(
    const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::system_category().message(errno));
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    const int saved = errno;
    ::close(fd);
    return std::unexpected(std::system_category().message(saved));
  }
  return std::unique_ptr<PdfiumFileReader>(
      new PdfiumFileReader(fd, static_cast<unsigned long>(end)));
}

int PdfiumFileReader::read_block(void* reader, unsigned long position, unsigned char* buffer,
                                 unsigned long size) {
  const auto* self = static_cast<const PdfiumFileReader*>(reader);
  if (position > self->access_.m_FileLen || size > self->access_.m_FileLen - position) return 0;
  unsigned long done = 0;
  while (done < size) {
    const ssize_t got = ::pread(self->fd_, buffer + done, size - done,
                                static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    done += static_cast<unsigned long>(got);
  }
  return 1;
}

}  // namespace velno
