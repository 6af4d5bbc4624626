#pragma once
// Where the current document is read from, copied out of the shared state so
// that no lock is held while PDFium reads it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/document_state.hpp"
#include "app/protocol/sealed_document.hpp"
#include "base/http_message.hpp"
#include "helper_client/page_helpers.hpp"

namespace velno {

struct DocumentSource {
  // The edited bytes whenever the state holds them, else the file path.
  std::variant<std::vector<std::uint8_t>, std::filesystem::path> source;
  bool password_required = false;
  std::optional<std::string> password;  // exactly as stored, untrimmed
  std::uint64_t edits = 0;              // DocumentState::edits when copied
  // A source read from a file: the file it must still be when its answer is given.
  std::optional<platform::FileIdentity> file_identity;
};

inline constexpr std::string_view kNoPdfLoaded = "No PDF loaded";

// How the file at a document's path stands against the file it was opened
// from: the same one (also when none was recorded), another (replaced,
// written again, truncated), or none (moved or deleted, not a regular file).
enum class DocumentFileState { unchanged, changed, gone };

DocumentFileState document_file_state(const std::optional<platform::FileIdentity>& opened,
                                      const std::optional<platform::FileIdentity>& now);
// The same for the file at `path` now: one stat, nothing read.
DocumentFileState document_file_state(const std::filesystem::path& path,
                                      const std::optional<platform::FileIdentity>& opened);

// The file at `path` open for reading (or why it did not open), with how what
// was opened stands against the file the document was opened from: it is
// what is read that is checked, not the path.
struct OpenedDocumentFile {
  std::expected<platform::RegularFile, platform::RegularFileError> file;
  DocumentFileState state = DocumentFileState::unchanged;
};
OpenedDocumentFile open_document_file(const std::filesystem::path& path,
                                      const std::optional<platform::FileIdentity>& opened);

// The answer of a request for a document whose file is no longer the one it
// was opened from, so that nothing of another file is shown under its name:
// 409 {"error":"file_changed"}, or 410 {"error":"file_gone"}. The page stays
// silent on it: the native side, told of the change, reopens the file or
// tells the user it is gone.
Response document_file_answer(DocumentFileState state);

// The source, or the finished answer: 404 "No PDF loaded" when the state holds
// no bytes and no path that exists; document_file_answer when the file at the
// path is no longer the document's, after `changed` was called with the
// state's change count.
using FileChangedNotice = std::function<void(std::uint64_t edits)>;
std::variant<DocumentSource, Response> snapshot_document_source(DocumentState& state,
                                                                const FileChangedNotice& changed = {});

// The same for a page helper: held bytes are not copied but found in, or
// written once into, a sealed memory file of `sealed`.
struct HelperDocumentSource {
  HelperDocument document;
  bool password_required = false;
  std::optional<std::string> password;
  std::uint64_t edits = 0;
  std::optional<platform::FileIdentity> file_identity;  // as in DocumentSource
};
std::variant<HelperDocumentSource, Response> snapshot_helper_document_source(
    DocumentState& state, SealedDocumentBytes& sealed, const FileChangedNotice& changed = {});

// Checks again, once its answer is in, that the file a source was read from
// is still the document's file: none when it is (or the source was bytes),
// else document_file_answer, after `changed` was called. A file that changed
// while the answer was made is not shown under the old one's name.
std::optional<Response> recheck_document_file(const std::optional<std::filesystem::path>& path,
                                              const std::optional<platform::FileIdentity>& opened,
                                              std::uint64_t edits, const FileChangedNotice& changed);

// Records that the document as it was at `edits` needs a password; later
// requests stop at the password check until one is given. A late answer
// about another document or version changes nothing.
void mark_password_required(DocumentState& state, std::uint64_t edits);

// Records that the document as it was at `edits` was read as a PDF: it is no
// longer an open in progress. Nothing changes when another document or
// version has taken its place since.
void mark_document_read(DocumentState& state, std::uint64_t edits);

// Records the page count read from the document as it was at `edits`, unless
// another document or version has taken its place since.
void record_page_count(DocumentState& state, std::uint64_t edits, std::uint32_t page_count);

}  // namespace velno
