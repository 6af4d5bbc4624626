#pragma once
// The held bytes of the current document as the page helpers read them: one
// sealed memory file per version of the bytes, made when a request first
// finds them changed and handed to every later request until they change
// again, instead of a copy per request.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/sealed_memory_file.hpp"

namespace velno {

class SealedDocumentBytes {
 public:
  // The sealed file holding exactly `bytes`: the last one made when it holds
  // the same bytes, else a new one. Called with the document lock held, so
  // that the bytes cannot change meanwhile.
  std::expected<std::shared_ptr<const platform::SealedMemoryFile>, std::string> file_for(
      std::span<const std::uint8_t> bytes);

 private:
  std::mutex mutex_;
  std::shared_ptr<const platform::SealedMemoryFile> last_;
};

}  // namespace velno
