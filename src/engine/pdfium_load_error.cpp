/*
 * Turns a PdfiumLoadError into one English line, reading its two text fields by kind: both fields
 * for bind and unsupported_platform, only the first for the others.
 */
#include "engine/pdfium_load_error.hpp"

namespace velno {

std::string format_pdfium_load_error(const PdfiumLoadError& error) {
  switch (error.kind) {
    case PdfiumLoadError::Kind::bind:
      return "Failed to bind PDFium from '" + error.first + "': " + error.second;
    case PdfiumLoadError::Kind::unsupported_platform:
      return "Unsupported platform: " + error.first + "/" + error.second;
    case PdfiumLoadError::Kind::cache_directory:
      return "Cache directory error: " + error.first;
    case PdfiumLoadError::Kind::download:
      return "Download failed: " + error.first;
    case PdfiumLoadError::Kind::archive_extraction:
      return "Archive extraction failed: " + error.first;
  }
  // Reached only for a kind value outside the enumerators.
  return error.first;
}

}  // namespace velno
