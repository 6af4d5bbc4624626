#pragma once
// The document operations a page helper does: work on a whole document that
// gives new document bytes.
#include <cstdint>

namespace velno {

// A document operation: work on the whole document that gives new document
// bytes. Each kind belongs to the module that does it, which also writes and
// reads its parameters.
enum class DocumentOperationKind : std::uint8_t {
  turn_pages = 1,          // document_requests/pdf_rotate
  remove_protection = 2,   // document_requests/document_operations
  add_text_layer = 3,      // ocr/ocr_text_layer
  extract_pages = 4,       // document_requests/document_operations
  delete_pages = 5,        // document_requests/document_operations
  insert_pages = 6,        // document_requests/document_operations (the file inserted: the first input)
  merge_files = 7,         // document_requests/document_operations (the files after the first: the inputs)
  protect = 8,             // document_requests/document_operations: a new password
  protect_again = 9,       // document_requests/document_operations: the protection it has, again
  restore_protection = 10, // document_requests/document_operations (the protected original: the first input)
};
inline constexpr DocumentOperationKind kLastDocumentOperationKind = DocumentOperationKind::restore_protection;

}  // namespace velno
