#include "app/protocol/document_source.hpp"

#include <mutex>
#include <system_error>
#include <utility>

#include "app/protocol/page_server.hpp"

namespace velno {
namespace {

// The state's fields, copied under its lock; held bytes are handed, still
// under the lock, to `take`, which keeps what it needs of them.
struct Snapshot {
  bool held_bytes = false;
  std::optional<std::filesystem::path> path;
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
    take(*state.bytes);
  }
  snapshot.path = state.path;
  snapshot.password_required = state.password_required;
  snapshot.password = state.password;
  snapshot.edits = state.edits;
  return snapshot;
}

// The file of a state without bytes, when it exists (a folder passes this
// test too), else the 404 answer.
std::variant<std::filesystem::path, Response> existing_path(std::optional<std::filesystem::path> path) {
  std::error_code error;
  if (path && std::filesystem::exists(std::filesystem::status(*path, error))) return std::move(*path);
  return text_response(404, kNoPdfLoaded);
}

}  // namespace

std::variant<DocumentSource, Response> snapshot_document_source(DocumentState& state) {
  std::vector<std::uint8_t> bytes;
  Snapshot snapshot = take_snapshot(state, [&](const std::vector<std::uint8_t>& held) { bytes = held; });
  DocumentSource source{{}, snapshot.password_required, std::move(snapshot.password), snapshot.edits};
  if (snapshot.held_bytes) {
    source.source = std::move(bytes);
    return source;
  }
  auto path = existing_path(std::move(snapshot.path));
  if (auto* answer = std::get_if<Response>(&path)) return std::move(*answer);
  source.source = std::get<std::filesystem::path>(std::move(path));
  return source;
}

std::variant<HelperDocumentSource, Response> snapshot_helper_document_source(DocumentState& state,
                                                                            SealedDocumentBytes& sealed) {
  std::expected<std::shared_ptr<const platform::SealedMemoryFile>, std::string> file =
      std::unexpected(std::string());
  Snapshot snapshot = take_snapshot(state, [&](const std::vector<std::uint8_t>& held) { file = sealed.file_for(held); });
  HelperDocumentSource source{{}, snapshot.password_required, std::move(snapshot.password), snapshot.edits};
  if (snapshot.held_bytes) {
    if (!file) return text_error_response("PDF読み込みに失敗しました: " + file.error());
    source.document = std::move(*file);
    return source;
  }
  auto path = existing_path(std::move(snapshot.path));
  if (auto* answer = std::get_if<Response>(&path)) return std::move(*answer);
  source.document = std::get<std::filesystem::path>(std::move(path));
  return source;
}

void mark_password_required(DocumentState& state, std::uint64_t edits) {
  const std::lock_guard lock(state.mutex);
  if (state.edits == edits) state.password_required = true;
}

void mark_document_read(DocumentState& state, std::uint64_t edits) {
  const std::lock_guard lock(state.mutex);
  if (state.edits == edits) state.opening = false;
}

void record_page_count(DocumentState& state, std::uint64_t edits, std::uint32_t page_count) {
  const std::lock_guard lock(state.mutex);
  if (state.edits != edits) return;
  state.page_count = page_count;
  state.page_count_edits = edits;
}

}  // namespace velno
