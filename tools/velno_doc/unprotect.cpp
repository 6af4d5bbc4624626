// velno-doc unprotect: a copy of a document without its protection, as Save As writes it.
#include "harness/document_files.hpp"

namespace velno::doc {
namespace {

Outcome run_unprotect(const Arguments& args) {
  auto plain = read_unprotected_document(args);
  if (!plain) return std::unexpected(plain.error());
  return write_document(args.positional()[1], *plain);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "unprotect",
    .usage = "IN OUT [--password P]",
    .summary = "write IN without its protection to OUT, as Save As does (no --password for a "
               "document that opens without one)",
    .min_positional = 2,
    .max_positional = 2,
    .run = run_unprotect,
});

}  // namespace velno::doc
