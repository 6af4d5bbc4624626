/*
 * Reads IN whole through the platform's regular-file reader and replaces OUT whole with
 * replace_file. Each failure becomes an exit-1 Failure, and a write failure carries its detail in
 * the rt.save_failed_detail message.
 */
#include "harness/document_files.hpp"

#include "base/atomic_file.hpp"
#include "platform/regular_file.hpp"

namespace velno::doc {

std::expected<std::vector<std::uint8_t>, Failure> read_document(const std::string& path) {
  auto bytes = platform::read_regular_file(path);
  if (!bytes) return std::unexpected(operation_failed(std::move(bytes.error())));
  return std::move(*bytes);
}

Outcome write_document(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto written = replace_file(path, bytes);
  if (!written) {
    return std::unexpected(
        operation_failed(Message("rt.save_failed_detail").with_message("detail", std::move(written.error()))));
  }
  return {};
}

}  // namespace velno::doc
