// velno-doc unprotect: a copy of a document without its protection, as Save As writes it.
#include "document_requests/document_operations.hpp"
#include "harness/document_files.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

Outcome run_unprotect(const Arguments& args) {
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());
  // As Save As does: opened with --password, or with the empty user password
  // when none is given; what is not a readable PDF is refused.
  auto copy = copy_without_protection(*helper_jobs_for(args), *document, args.password());
  if (!copy) return std::unexpected(operation_failed(copy.error()));
  return write_document(args.positional()[1], copy->was_protected() ? copy->bytes : *document);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "unprotect",
    .usage = "IN OUT [--password P] [--in-process]",
    .summary = "write IN without its protection to OUT, as Save As does (no --password for a "
               "document that opens without one)",
    .flags = {kInProcessFlag},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_unprotect,
});

}  // namespace velno::doc
