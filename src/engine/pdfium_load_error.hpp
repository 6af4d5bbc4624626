#pragma once
// Why the carried PDFium copy (or one library file) could not be used.
#include <string>

namespace velno {

struct PdfiumLoadError {
  enum class Kind {
    bind,                  // first: library path, second: the loader's message
    unsupported_platform,  // first/second: system and architecture
    cache_directory,       // first: the system's error
    download,              // first: text
    archive_extraction,    // first: text
  };
  Kind kind = Kind::bind;
  std::string first;
  std::string second;
  bool operator==(const PdfiumLoadError&) const = default;
};

// "Failed to bind PDFium from '<path>': <message>", "Cache directory error: <error>", ...
std::string format_pdfium_load_error(const PdfiumLoadError& error);

}  // namespace velno
