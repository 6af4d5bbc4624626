/*
 * Caches the last sealed memory file and reuses it for as long as requests pass the same bytes. A
 * failed creation leaves the previous file cached.
 */
#include "app/protocol/sealed_document.hpp"

#include <cstring>
#include <utility>

namespace velno {

std::expected<std::shared_ptr<const platform::SealedMemoryFile>, std::string> SealedDocumentBytes::file_for(
    std::span<const std::uint8_t> bytes) {
  const std::lock_guard lock(mutex_);
  if (last_ && last_->bytes().size() == bytes.size() &&
      (bytes.empty() || std::memcmp(last_->bytes().data(), bytes.data(), bytes.size()) == 0)) {
    return last_;
  }
  auto made = platform::SealedMemoryFile::create(bytes);
  if (!made) return std::unexpected(made.error());
  last_ = std::make_shared<const platform::SealedMemoryFile>(std::move(*made));
  return last_;
}

}  // namespace velno
