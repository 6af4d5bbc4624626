#include "harness/document_files.hpp"

#include "base/atomic_file.hpp"
#include "document/protected_edit.hpp"
#include "platform/regular_file.hpp"

namespace velno::doc {

std::expected<std::vector<std::uint8_t>, Failure> read_document(const std::string& path) {
  auto bytes = platform::read_regular_file(path);
  if (!bytes) return std::unexpected(Failure{1, bytes.error()});
  return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, Failure> read_unprotected_document(const Arguments& args) {
  auto document = read_document(args.positional()[0]);
  if (!document) return document;
  auto plain = open_for_page_edit(std::move(*document), args.password());
  if (!plain) return std::unexpected(operation_failed(plain.error()));
  return std::move(plain->bytes);
}

Outcome write_document(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto written = replace_file(path, bytes);
  if (!written) return std::unexpected(operation_failed("保存に失敗しました: " + written.error()));
  return {};
}

}  // namespace velno::doc
