#pragma once
// The current document, copied out of DocumentState for an editing command:
// the edited bytes when held, else the file read from disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/document_job.hpp"
#include "app/handler_context.hpp"
#include "document/protected_edit.hpp"

namespace velno {

// The current document's fields, copied on the loop thread for a document
// job, which reads the file itself when no edited bytes are held.
struct HeldDocument {
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::string> name;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> password;  // as cached, untrimmed
  bool password_required = false;
  DocumentVersion version;
  // The document's page count, when the page server has read it already.
  std::optional<std::uint32_t> page_count;
};

struct CurrentPdf {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> name;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> password;  // as cached, untrimmed
  bool password_required = false;
  std::uint64_t edits = 0;  // DocumentState::edits when copied
  // The bytes are a copy whose protection was taken off (load_current_pdf_bytes,
  // read_held_document).
  bool protection_removed = false;

  // The password PDFium opens the bytes with: the cached one when the
  // document needs one (the empty one when none is cached), else none.
  std::optional<std::string> open_password() const {
    if (!password_required) return std::nullopt;
    return password.value_or(std::string());
  }
};

// The document as held, protected bytes left protected; none without a
// document (also while its open is in progress: see holds_document), or when
// its file cannot be read. The lock is held only while the
// fields are copied, not while the file is read.
std::optional<CurrentPdf> read_current_pdf(DocumentState& state);

// missing_document_key (document_state.hpp) under the state's lock.
std::string_view missing_document_key(DocumentState& state);

// The fields of the current document (the lock is held only to copy them);
// none when there is neither edited bytes nor a file, after the main page
// alerted ui.open_pdf_first (or, while its file is still being opened,
// ui.document_still_opening).
std::optional<HeldDocument> hold_current_document(HandlerContext& ctx);

// On a job's thread: the held document with its bytes (the file read whole
// when none are held), and with `unprotect` without its protection, as
// load_current_pdf_bytes takes it for a copy.
// Errors: the text of ui.open_pdf_first when the file cannot be read, and
// open_for_page_edit's.
std::expected<CurrentPdf, std::string> read_held_document(HeldDocument held, bool unprotect);

// read_current_pdf; when there is no copy, the main page alerts
// ui.open_pdf_first (or ui.document_still_opening).
std::optional<CurrentPdf> copy_current_pdf(HandlerContext& ctx);

struct EditableCurrentPdf {
  CurrentPdf current;  // its bytes are in `document`
  EditableDocument document;
};

// copy_current_pdf opened for an edit (open_for_page_edit with the cached
// password); a document that does not open is alerted in the main page and
// gives none.
std::optional<EditableCurrentPdf> editable_current_pdf(HandlerContext& ctx);

// copy_current_pdf without its protection, for a copy (extraction, Save As):
// a protected document is opened with the cached password, or with the empty
// user password as one protected by an owner password alone opens. A
// document that does not open is alerted in the main page and gives no copy.
std::optional<CurrentPdf> load_current_pdf_bytes(HandlerContext& ctx);

// Where a save dialog for the current document starts: the folder of its
// file (made absolute when the path is relative), else the process's current
// folder, else ".".
std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& document_path);

}  // namespace velno
