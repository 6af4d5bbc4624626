/*
 * Holds a table that pairs English texts, as libraries and the program's modules produce them,
 * with dictionary keys. Words in braces stand for the parts that vary. library_words gives that
 * table read-only. system_error_key finds the key of a system error text by comparing it with the
 * text of each known error number, both in the C locale and in the process's own locale.
 */
#include "i18n/library_details.hpp"

#include "base/system_error_message.hpp"

#include <locale.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace velno {
namespace {

// Several texts share one key. Where a general pattern would also fit a specific text, the
// specific row stands first: "document: invalid password" comes before "document: {any}".
constexpr std::array<LibraryWords, 49> kLibraryWords{{
    // PDFium's codes, as the engine names them.
    {"PDFium error 1 (unknown error)", "detail.pdf_unreadable"},
    {"PDFium error 2 (file not found or could not be opened)", "detail.file_not_opened"},
    {"PDFium error 3 (not a PDF or damaged)", "detail.not_pdf"},
    {"PDFium error 4 (password required or incorrect)", "detail.password_wrong"},
    {"PDFium error 5 (unsupported security scheme)", "detail.security_unsupported"},
    {"PDFium error 6 (page not found or content error)", "detail.page_damaged"},
    {"cannot open the file: not a regular file", "detail.not_regular_file"},
    {"cannot open the file: {system}", "detail.file_cannot_open"},
    {"page index out of range: {any}", "detail.page_missing"},
    {"PDFium call failed: {any}", "detail.pdfium_failed"},
    // qpdf's exceptions name the document "document", and where in it.
    {"document: invalid password", "detail.password_wrong"},
    {"document ({any}): invalid password", "detail.password_wrong"},
    {"document: {any}", "detail.damaged"},
    {"document ({any}): {any}", "detail.damaged"},
    {"the password contains the character U+0000", "detail.password_wrong"},
    {"the page tree is nested more than {count} levels deep at object {any}", "detail.page_tree_too_deep"},
    {"no pages", "detail.no_pages"},
    // Memory.
    {"std::bad_alloc", "detail.out_of_memory"},
    {"not enough memory", "detail.out_of_memory"},
    {"not enough memory for a page image of {any}", "detail.out_of_memory"},
    {"cannot start deflate (not enough memory)", "detail.out_of_memory"},
    // Files, as the program's file modules name what failed.
    {"cannot open {name}: not a regular file", "rt.target_not_regular_file"},
    {"cannot inspect {name}: not a regular file", "rt.target_not_regular_file"},
    {"cannot open {path}: {system}", "detail.cannot_open_path"},
    {"cannot inspect {path}: {system}", "detail.cannot_read_path"},
    {"cannot read {path}: {system}", "detail.cannot_read_path"},
    {"cannot read link {path}: {system}", "detail.cannot_read_path"},
    {"cannot follow {path}: {system}", "detail.cannot_read_path"},
    {"cannot write {path}: {system}", "detail.cannot_write_path"},
    {"cannot flush {path}: {system}", "detail.cannot_write_path"},
    {"cannot close {path}: {system}", "detail.cannot_write_path"},
    {"cannot set mode of {path}: {system}", "detail.cannot_write_path"},
    {"cannot create {path}: {system}", "detail.cannot_create_path"},
    {"cannot replace {path}: {system}", "detail.cannot_replace_path"},
    // The search for PDFium and its carried copy.
    {"Failed to bind PDFium from '{path}': {any}", "detail.pdfium_not_loaded"},
    {"Cache directory error: {any}", "detail.pdfium_cache_folder"},
    {"Archive extraction failed: {any}", "detail.pdfium_not_written"},
    // The page helpers.
    {"the page helper cannot be started: {any}", "detail.helper_not_started"},
    {"the page helpers were stopped", "detail.helper_stopped"},
    {"no page helper", "detail.helper_not_started"},
    {"cannot make a channel: {any}", "detail.helper_not_started"},
    {"cannot send: {any}", "detail.helper_not_started"},
    {"cannot start a thread: {any}", "detail.thread_not_started"},
    {"cannot start a thread", "detail.thread_not_started"},
    // Printing and recognition.
    {"the printer name holds a NUL character", "detail.printer_name_invalid"},
    {"opening the printer failed: the printer name is blank", "detail.printer_name_invalid"},
    {"opening the printer failed: {any}", "detail.printer_not_opened"},
    {"Tesseract could not recognise the image", "detail.recognition_failed"},
    {"Tesseract gave no results", "detail.recognition_failed"},
}};

// The system's text for an error number in the C locale (English).
std::string_view english_error_text(int number) {
  // The C locale gives the English texts whatever the process locale is. It is made once, as a
  // static, and kept for the life of the process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale != static_cast<locale_t>(nullptr) ? strerror_l(number, c_locale) : "";
}

// The system's text in the locale of the process, as error messages were made.
std::string_view local_error_text(int number, char (&buffer)[256]) {
  // The result is what this overload returns, not necessarily `buffer`, because the returning form
  // of strerror_r may give a pointer to a static text instead.
  return strerror_r(number, buffer, sizeof buffer);
}

}  // namespace

// A view over the static array, valid for the whole program.
std::span<const LibraryWords> library_words() { return kLibraryWords; }

std::optional<std::string_view> system_error_key(std::string_view text) {
  // One buffer serves every number, since each comparison finishes before the next call overwrites
  // it.
  char buffer[256];
  for (const SystemErrorKey& error : system_error_keys()) {
    // Both locales are tried because the text may have been made before or after a locale change,
    // in English or in the process's language.
    if (text == english_error_text(error.number) || text == local_error_text(error.number, buffer)) {
      // The first known number whose text matches gives the key.
      return error.key;
    }
  }
  return std::nullopt;
}

}  // namespace velno
