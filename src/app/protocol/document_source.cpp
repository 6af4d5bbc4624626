#include "app/protocol/document_source.hpp"

#include <mutex>
#include <system_error>
#include <utility>

namespace velno {

std::variant<DocumentSource, Response> snapshot_document_source(DocumentState& state) {
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::filesystem::path> path;
  DocumentSource snapshot;
  {
    const std::lock_guard lock(state.mutex);
    bytes = state.bytes;
    path = state.path;
    snapshot.password_required = state.password_required;
    snapshot.password = state.password;
  }
  if (bytes) {
    snapshot.source = std::move(*bytes);
    return snapshot;
  }
  std::error_code error;
  if (path && std::filesystem::exists(std::filesystem::status(*path, error))) {
    snapshot.source = std::move(*path);
    return snapshot;
  }
  return text_response(404, kNoPdfLoaded);
}

void mark_password_required(DocumentState& state) {
  const std::lock_guard lock(state.mutex);
  state.password_required = true;
}

}  // namespace velno
