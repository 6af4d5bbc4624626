// velno-doc unprotect: remove a document's protection with its password.
#include "document/pdf_decrypt.hpp"
#include "harness/document_files.hpp"

namespace velno::doc {
namespace {

Outcome run_unprotect(const Arguments& args) {
  const std::optional<std::string> password = args.password();
  if (!password) return std::unexpected(usage_error("--password is required"));
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());
  auto plain = decrypt_with_password(*document, password);
  if (!plain) return std::unexpected(operation_failed(plain.error()));
  return write_document(args.positional()[1], *plain);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "unprotect",
    .usage = "IN OUT --password P",
    .summary = "write IN without its protection to OUT",
    .min_positional = 2,
    .max_positional = 2,
    .run = run_unprotect,
});

}  // namespace velno::doc
