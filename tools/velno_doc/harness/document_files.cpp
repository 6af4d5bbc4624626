#include "harness/document_files.hpp"

#include "app/atomic_file.hpp"
#include "document/pdf_decrypt.hpp"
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
  const auto password = args.password();
  if (!password) return document;
  auto plain = decrypt_with_password(*document, password);
  if (!plain) return std::unexpected(operation_failed(plain.error()));
  return std::move(*plain);
}

Outcome write_document(const std::string& path, std::span<const std::uint8_t> bytes) {
  auto written = replace_file(path, bytes);
  if (!written) return std::unexpected(operation_failed("保存に失敗しました: " + written.error()));
  return {};
}

}  // namespace velno::doc
