/*
 * Builds PdfiumError values and turns them into text: message() gives a short English line for the
 * kind, and reason() picks a program message key and attaches message() as its detail. Codes from
 * FPDF_GetLastError are clamped to 1..6 on entry and clamped again before the tables are indexed,
 * so slot 0 of each table is never read.
 */
#include "engine/pdfium_error.hpp"

#include <utility>

#include "base/system_error_message.hpp"

namespace velno {

PdfiumError PdfiumError::from_last_error(unsigned long last_error) {
  PdfiumError error;
  error.kind = Kind::pdfium;
  // 0 (PDFium's success) and any value above 6 become unknown; for example 9 is stored as 1.
  error.code = (last_error >= 1 && last_error <= 6) ? static_cast<int>(last_error) : unknown;
  return error;
}

PdfiumError PdfiumError::file_error(std::string system_error, int number) {
  return PdfiumError{Kind::file, number, std::move(system_error)};
}

PdfiumError PdfiumError::page_index(std::string detail) {
  return PdfiumError{Kind::page_out_of_range, 0, std::move(detail)};
}

PdfiumError PdfiumError::failed(std::string call) {
  return PdfiumError{Kind::call_failed, 0, std::move(call)};
}

std::string PdfiumError::message() const {
  switch (kind) {
    case Kind::pdfium: {
      static constexpr const char* meanings[] = {
          "", "unknown error", "file not found or could not be opened", "not a PDF or damaged",
          "password required or incorrect", "unsupported security scheme", "page not found or content error"};
      const int known = code >= 1 && code <= 6 ? code : unknown;
      // The number shown is the stored code and the meaning comes from its clamped index; code 4
      // gives "PDFium error 4 (password required or incorrect)".
      return "PDFium error " + std::to_string(code) + " (" + meanings[known] + ")";
    }
    case Kind::file:
      return "cannot open the file: " + detail;
    case Kind::page_out_of_range:
      return "page index out of range: " + detail;
    case Kind::call_failed:
      return "PDFium call failed: " + detail;
  }
  // Reached only for a kind value outside the enumerators.
  return "PDFium error";
}

Message PdfiumError::reason() const {
  // Stays the key for call_failed, whose case changes nothing.
  std::string_view key = "detail.pdfium_failed";
  switch (kind) {
    case Kind::pdfium: {
      static constexpr std::string_view keys[] = {
          "",
          "detail.pdf_unreadable",
          "detail.file_not_opened",
          "detail.not_pdf",
          "detail.password_wrong",
          "detail.security_unsupported",
          "detail.page_damaged"};
      key = keys[code >= 1 && code <= 6 ? code : unknown];
      break;
    }
    case Kind::file:
      // Code 0 marks an error with no system number; "not a regular file" gets its own key, and
      // any other such text falls to file_not_opened.
      if (code == 0 && detail == "not a regular file") return Message("detail.not_regular_file").with_detail(message());
      if (code == 0) {
        key = "detail.file_not_opened";
        break;
      }
      // With a system number, the system's own text for it is attached instead of message().
      return Message("detail.file_cannot_open").with_message("system", system_error_message(code));
    case Kind::page_out_of_range:
      key = "detail.page_missing";
      break;
    case Kind::call_failed:
      break;
  }
  return Message(std::string(key)).with_detail(message());
}

}  // namespace velno
