#pragma once
// The failure of one PDFium document operation. Callers test the kind (a
// missing or wrong password is a PDFium error with code 4) and otherwise put
// message() into their own texts.
#include <expected>
#include <string>

#include "base/message.hpp"

namespace velno {

struct PdfiumError {
  enum class Kind {
    pdfium,               // opening returned no document; `code` is FPDF_GetLastError
    file,                 // the file could not be opened; `detail` is the system's error
    page_out_of_range,    // load_page with an index not below page_count
    call_failed,          // a call reporting success as a boolean or handle failed; `detail` names it
  };

  // Codes of FPDF_GetLastError, as kept in `code` (anything outside 1..6 becomes unknown).
  static constexpr int unknown = 1;
  static constexpr int file_code = 2;
  static constexpr int format = 3;
  static constexpr int password = 4;
  static constexpr int security = 5;
  static constexpr int page = 6;

  Kind kind = Kind::pdfium;
  int code = unknown;
  std::string detail;

  static PdfiumError from_last_error(unsigned long last_error);
  // `number` is the system's error number, 0 for a file that is not a
  // regular one.
  static PdfiumError file_error(std::string system_error, int number = 0);
  static PdfiumError page_index(std::string detail);
  static PdfiumError failed(std::string call);

  bool is_password() const { return kind == Kind::pdfium && code == password; }
  std::string message() const;
  // The program's words for it, message() as their detail.
  Message reason() const;
  bool operator==(const PdfiumError&) const = default;
};

template <class T>
using PdfiumResult = std::expected<T, PdfiumError>;

}  // namespace velno
