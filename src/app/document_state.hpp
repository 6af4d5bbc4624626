#pragma once
// The current document, shared by the event loop, the handlers and the page
// server. Every access takes `mutex` briefly to copy or set fields; nothing
// holds it across a dialog, a script or a long computation.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regular_file.hpp"

namespace velno {

struct DocumentState {
  std::mutex mutex;
  // The edited document held in memory; present after an edit until the next open.
  std::optional<std::vector<std::uint8_t>> bytes;
  // Display name shown in the title and offered by the save dialogs.
  std::optional<std::string> name;
  // The file the document came from, kept as given (may be relative).
  std::optional<std::filesystem::path> path;
  // The file at `path` as it was when the document was opened from it (none
  // when it could not be looked at then). While no bytes are held the file
  // is the document, but only as long as it is still this file: one replaced,
  // written again, truncated or deleted since is not answered from.
  std::optional<platform::FileIdentity> file_identity;
  // The change count (`edits`) at which the user was told that the file was
  // moved or deleted: told once for each version of the document.
  std::optional<std::uint64_t> file_gone_told;
  // The password the user gave for a protected document, untrimmed.
  std::optional<std::string> password;
  bool password_required = false;
  bool unsaved = false;
  // The file an open recorded has not been read as a PDF yet: set by every
  // open, cleared when the page server first answers a page of it. Until
  // then, and after the page reports that it could not open it, the state
  // holds no document the commands may work on.
  bool opening = false;
  // Counts the changes of the held document: every handler that opens another
  // document or replaces `bytes`, `path` or the protection adds 1 while it
  // holds the mutex. The outcome of a document job computed from the
  // document as it was is applied only while the count is unchanged.
  std::uint64_t edits = 0;
  // Count two kinds of change among those: `content` the changes of the
  // pages and their text (an edit, a recognition result), `protection` those
  // of the protection (a save with a new password, a Save As that writes a
  // protected document without it). A save changes neither: a recognition
  // result computed before it still fits the document.
  std::uint64_t content = 0;
  std::uint64_t protection = 0;
  // The page count the page server read from the document when its change
  // count was `page_count_edits` (0 while none was read): the document's own
  // while `edits` has not moved on.
  std::uint32_t page_count = 0;
  std::uint64_t page_count_edits = 0;
};

using SharedDocumentState = std::shared_ptr<DocumentState>;

// Whether `doc` holds a document that commands may read, edit, save or
// print: one that was read as a PDF. The caller holds the mutex.
inline bool holds_document(const DocumentState& doc) { return !doc.opening && (doc.bytes || doc.path); }

// The dictionary key of what a command says when `doc` holds no document it
// may work on: its file is still being opened (its first page is not drawn
// yet), or there is none. The caller holds the mutex.
inline std::string_view missing_document_key(const DocumentState& doc) {
  return doc.opening && (doc.bytes || doc.path) ? "ui.document_still_opening" : "ui.open_pdf_first";
}

// The page count of the document as it is now, when the page server has read
// it; the caller holds the mutex.
inline std::optional<std::uint32_t> known_page_count(const DocumentState& doc) {
  if (doc.page_count == 0 || doc.page_count_edits != doc.edits) return std::nullopt;
  return doc.page_count;
}

}  // namespace velno
