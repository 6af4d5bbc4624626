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
#include "helper_client/helper_jobs.hpp"

namespace velno {

// The current document's fields, copied on the loop thread for a document
// job, which reads the file itself when no edited bytes are held.
struct HeldDocument {
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::string> name;
  std::optional<std::filesystem::path> path;
  // The file the document was opened from: read only while it is still that file.
  std::optional<platform::FileIdentity> file_identity;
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
  // The bytes are a copy whose protection was taken off (read_held_copy).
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
// ui.document_still_opening); none also when the document is its file and
// that is no longer the file it was opened from, after
// handle_document_file_changed reopened it or told that it is gone.
std::optional<HeldDocument> hold_current_document(HandlerContext& ctx);

// On a job's thread: the held document with its bytes (the file read whole
// when none are held). Error: ui.open_pdf_first when the file
// cannot be read, ui.file_moved_or_deleted when it is gone and
// ui.file_changed_on_disk when another file is at its path now.
std::expected<CurrentPdf, Message> read_held_document(HeldDocument held);

// read_held_document without its protection, as a copy takes it (Save As, a
// recognised document after such a Save As): the copy a page helper makes
// with the cached password, or with the empty user password as a document
// protected by an owner password alone opens. Errors: read_held_document's,
// copy_without_protection's.
std::expected<CurrentPdf, Message> read_held_copy(HelperJobs& jobs, HeldDocument held);

// read_current_pdf; when there is no copy, the main page alerts
// ui.open_pdf_first (or ui.document_still_opening).
std::optional<CurrentPdf> copy_current_pdf(HandlerContext& ctx);

// Where a save dialog for the current document starts: the folder of its
// file (made absolute when the path is relative), else the process's current
// folder, else ".".
std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& document_path);

}  // namespace velno
