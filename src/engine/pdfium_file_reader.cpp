/*
 * Exposes an opened regular file to PDFium as an FPDF_FILEACCESS record whose callback reads
 * blocks at given offsets. open() is the only way to build one, and it puts the reader on the
 * heap, so the `this` stored in m_Param keeps pointing at the live reader.
 */
#include "engine/pdfium_file_reader.hpp"

#include <utility>

namespace velno {

PdfiumFileReader::PdfiumFileReader(platform::RegularFile file) : file_(std::move(file)) {
  access_.m_FileLen = static_cast<unsigned long>(file_.size());
  access_.m_GetBlock = &PdfiumFileReader::read_block;
  access_.m_Param = this;
}

std::expected<std::unique_ptr<PdfiumFileReader>, platform::RegularFileError> PdfiumFileReader::open(
    const std::filesystem::path& path) {
  auto file = platform::open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::unique_ptr<PdfiumFileReader>(new PdfiumFileReader(std::move(*file)));
}

int PdfiumFileReader::read_block(void* reader, unsigned long position, unsigned char* buffer,
                                 unsigned long size) {
  const auto* self = static_cast<const PdfiumFileReader*>(reader);
  // Written so the arithmetic cannot wrap: with length 1000, position 990 and size 20, the check
  // 20 > 10 fails the read.
  if (position > self->access_.m_FileLen || size > self->access_.m_FileLen - position) return 0;
  const auto got = platform::read_file_at(self->file_, position, {buffer, size});
  return got && *got == size ? 1 : 0;
}

}  // namespace velno
