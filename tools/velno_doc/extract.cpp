// velno-doc extract: a new document of some pages, as the extract dialog writes it.
#include "document_requests/document_operations.hpp"
#include "harness/document_files.hpp"
#include "harness/page_list.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

Outcome run_extract(const Arguments& args) {
  auto list = parse_page_list(args.value("--pages").value_or(""));
  if (!list) return std::unexpected(usage_error("--pages: " + list.error()));
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());
  // A copy is never protected: the pages come from the document without its
  // protection, listed where the document's page count is known.
  auto extracted = extract_document_pages(*helper_jobs_for(args), *document, args.password(),
                                          ChosenPages{list->all, list->spans});
  if (!extracted) return std::unexpected(operation_failed(extracted.error()));
  return write_document(args.positional()[1], *extracted);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "extract",
    .usage = "IN OUT --pages LIST [--password P] [--in-process]",
    .summary = "write the listed pages of IN, without protection, to OUT",
    .value_options = {"--pages"},
    .flags = {kInProcessFlag},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_extract,
});

}  // namespace velno::doc
