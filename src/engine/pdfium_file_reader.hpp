#pragma once
// The reader PDFium pulls a document through when it is read from a file.
// The file stays open for as long as the reader lives.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/pdfium_c_interface.hpp"
#include "platform/regular_file.hpp"

namespace velno {

class PdfiumFileReader {
 public:
  // The error is the system's, or "not a regular file" for a folder, a FIFO
  // or a device, which is never opened for a read that could wait.
  static std::expected<std::unique_ptr<PdfiumFileReader>, platform::RegularFileError> open(
      const std::filesystem::path& path);
  PdfiumFileReader(const PdfiumFileReader&) = delete;
  PdfiumFileReader& operator=(const PdfiumFileReader&) = delete;
  ~PdfiumFileReader() = default;

  // The record handed to FPDF_LoadCustomDocument; its length is the file's
  // size at opening.
  pdfium::FPDF_FILEACCESS* access() { return &access_; }

  // Fills `buffer` with the `size` bytes at `position`. Answers 1 only when
  // the whole block was read; a block that reaches past the end of the file
  // or a failed read answers 0, so PDFium never sees a half-filled buffer.
  static int read_block(void* reader, unsigned long position, unsigned char* buffer,
                        unsigned long size);

 private:
  explicit PdfiumFileReader(platform::RegularFile file);
  platform::RegularFile file_;
  pdfium::FPDF_FILEACCESS access_{};
};

}  // namespace velno
