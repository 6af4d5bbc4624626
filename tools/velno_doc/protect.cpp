// velno-doc protect: protect a document with a new password, as the password save does.
#include "document/pdf_encrypt.hpp"
#include "harness/document_files.hpp"

namespace velno::doc {
namespace {

Outcome run_protect(const Arguments& args) {
  const std::optional<std::string> new_password = args.value("--new-password");
  if (!new_password) return std::unexpected(usage_error("--new-password is required"));
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());
  auto protected_bytes = encrypt_with_password(*document, args.password(), *new_password);
  if (!protected_bytes) return std::unexpected(operation_failed(protected_bytes.error()));
  return write_document(args.positional()[1], *protected_bytes);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "protect",
    .usage = "IN OUT --new-password P [--password CURRENT]",
    .summary = "protect IN with the password P (AES-128, every permission) and write OUT",
    .value_options = {"--new-password"},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_protect,
});

}  // namespace velno::doc
