/*
 * Gives the page server a consistent view of the open document and checks that its file on disk is
 * still the one that was opened. take_snapshot copies DocumentState under its mutex. The two
 * snapshot functions then make held bytes (copied, or sealed into a memory file for a helper) or a
 * path that is checked against the recorded file identity. A changed or vanished file gets a 409
 * or 410 JSON answer and calls the notice with the snapshot's edit count. The mark and record
 * functions write back only while the edit count still matches.
 */
#include "app/protocol/document_source.hpp"

#include <mutex>
#include <system_error>
#include <utility>

#include "app/protocol/page_server.hpp"
#include "helper_client/page_routes.hpp"

namespace velno {
namespace {

// The state's fields, copied under its lock; held bytes are handed, still
// under the lock, to `take`, which keeps what it needs of them.
struct Snapshot {
  bool held_bytes = false;
  std::optional<std::filesystem::path> path;
  std::optional<platform::FileIdentity> file_identity;
  bool password_required = false;
  std::optional<std::string> password;
  std::uint64_t edits = 0;
};

template <class Take>
Snapshot take_snapshot(DocumentState& state, Take&& take) {
  Snapshot snapshot;
  const std::lock_guard lock(state.mutex);
  if (state.bytes) {
    snapshot.held_bytes = true;
    // take runs while the lock is held, so no other thread can change the bytes while they are
    // being copied or sealed.
    take(*state.bytes);
  }
  snapshot.path = state.path;
  snapshot.file_identity = state.file_identity;
  snapshot.password_required = state.password_required;
  snapshot.password = state.password;
  snapshot.edits = state.edits;
  return snapshot;
}

// The file of a state without bytes, when it exists (a folder passes this
// test too) and is still the file the document was opened from; else the
// 404 answer, or the answer for a file no longer the document's.
std::variant<std::filesystem::path, Response> existing_path(Snapshot& snapshot, const FileChangedNotice& changed) {
  if (!snapshot.path) return text_response(404, kNoPdfLoaded);
  const DocumentFileState file = document_file_state(*snapshot.path, snapshot.file_identity);
  if (file != DocumentFileState::unchanged) {
    if (changed) changed(snapshot.edits);
    return document_file_answer(file);
  }
  std::error_code error;
  // Errors go into `error` instead of throwing. A status that could not be read counts as not
  // existing, so the 404 follows.
  if (std::filesystem::exists(std::filesystem::status(*snapshot.path, error))) return std::move(*snapshot.path);
  return text_response(404, kNoPdfLoaded);
}

}  // namespace

DocumentFileState document_file_state(const std::optional<platform::FileIdentity>& opened,
                                      const std::optional<platform::FileIdentity>& now) {
  // Nothing recorded (the file could not be looked at when it was opened):
  // whatever is at the path is what the document's open found.
  if (!opened || opened == now) return DocumentFileState::unchanged;
  return now ? DocumentFileState::changed : DocumentFileState::gone;
}

DocumentFileState document_file_state(const std::filesystem::path& path,
                                      const std::optional<platform::FileIdentity>& opened) {
  return document_file_state(opened, platform::regular_file_identity(path));
}

OpenedDocumentFile open_document_file(const std::filesystem::path& path,
                                      const std::optional<platform::FileIdentity>& opened) {
  OpenedDocumentFile result{platform::open_regular_file(path)};
  // The identity comes from the opened handle, not from the path, so the state describes the very
  // file that will be read.
  result.state = document_file_state(opened, result.file ? std::optional(result.file->identity()) : std::nullopt);
  return result;
}

Response document_file_answer(DocumentFileState state) {
  const bool gone = state == DocumentFileState::gone;
  const std::string_view body = gone ? R"({"error":"file_gone"})" : R"({"error":"file_changed"})";
  Response response;
  // gone gets 410; every other state passed here, unchanged included, gets the 409 answer.
  response.status = gone ? 410 : 409;
  response.headers.emplace_back("content-type", kJsonType);
  response.body = std::vector<std::uint8_t>(body.begin(), body.end());
  return response;
}

std::optional<Response> recheck_document_file(const std::optional<std::filesystem::path>& path,
                                              const std::optional<platform::FileIdentity>& opened,
                                              std::uint64_t edits, const FileChangedNotice& changed) {
  // Without a path there is no file to compare against, so there is no answer.
  if (!path) return std::nullopt;
  const DocumentFileState file = document_file_state(*path, opened);
  if (file == DocumentFileState::unchanged) return std::nullopt;
  if (changed) changed(edits);
  return document_file_answer(file);
}

std::variant<DocumentSource, Response> snapshot_document_source(DocumentState& state,
                                                                const FileChangedNotice& changed) {
  std::vector<std::uint8_t> bytes;
  // The held bytes are copied out under the lock, so later changes to the state's bytes do not
  // affect this source.
  Snapshot snapshot = take_snapshot(state, [&](const std::vector<std::uint8_t>& held) { bytes = held; });
  DocumentSource source{{}, snapshot.password_required, std::move(snapshot.password), snapshot.edits, {}};
  if (snapshot.held_bytes) {
    source.source = std::move(bytes);
    return source;
  }
  source.file_identity = snapshot.file_identity;
  auto path = existing_path(snapshot, changed);
  if (auto* answer = std::get_if<Response>(&path)) return std::move(*answer);
  source.source = std::get<std::filesystem::path>(std::move(path));
  return source;
}

std::variant<HelperDocumentSource, Response> snapshot_helper_document_source(
    DocumentState& state, SealedDocumentBytes& sealed, const FileChangedNotice& changed) {
  // This starts as an error and is read only when held_bytes is set, so it matters only when take
  // actually ran.
  std::expected<std::shared_ptr<const platform::SealedMemoryFile>, std::string> file =
      std::unexpected(std::string());
  Snapshot snapshot = take_snapshot(state, [&](const std::vector<std::uint8_t>& held) { file = sealed.file_for(held); });
  HelperDocumentSource source{{}, snapshot.password_required, std::move(snapshot.password), snapshot.edits, {}};
  if (snapshot.held_bytes) {
    // Sealing the bytes failed, so the page gets a text error that carries the sealing error's
    // message.
    if (!file) return text_error_response(failure_with("rt.pdf_read_failed_detail_alt", Message::unexpected(file.error())));
    source.document = std::move(*file);
    return source;
  }
  source.file_identity = snapshot.file_identity;
  auto path = existing_path(snapshot, changed);
  if (auto* answer = std::get_if<Response>(&path)) return std::move(*answer);
  source.document = std::get<std::filesystem::path>(std::move(path));
  return source;
}

void mark_password_required(DocumentState& state, std::uint64_t edits) {
  const std::lock_guard lock(state.mutex);
  // This applies only if no edit happened since the snapshot, so an outcome found for older bytes
  // does not mark the current document.
  if (state.edits == edits) state.password_required = true;
}

void mark_document_read(DocumentState& state, std::uint64_t edits) {
  const std::lock_guard lock(state.mutex);
  // The same edit-count guard applies here: a read that finished for a replaced document leaves
  // `opening` as it is.
  if (state.edits == edits) state.opening = false;
}

void record_page_count(DocumentState& state, std::uint64_t edits, std::uint32_t page_count) {
  const std::lock_guard lock(state.mutex);
  if (state.edits != edits) return;
  // The count is stored together with the edit count it was measured at.
  state.page_count = page_count;
  state.page_count_edits = edits;
}

}  // namespace velno
