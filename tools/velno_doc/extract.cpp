// velno-doc extract: a new document of some pages, as the extract dialog writes it.
#include "document/pdf_extract.hpp"
#include "document/pdf_rotate.hpp"
#include "harness/document_files.hpp"
#include "harness/page_list.hpp"

namespace velno::doc {
namespace {

Outcome run_extract(const Arguments& args) {
  auto list = parse_page_list(args.value("--pages").value_or(""));
  if (!list) return std::unexpected(usage_error("--pages: " + list.error()));
  // A copy is never protected: the pages come from the document without its protection.
  auto document = read_unprotected_document(args);
  if (!document) return std::unexpected(document.error());
  const auto count = document_page_numbers(*document);
  const PageNumbers pages = list->numbers(count ? static_cast<std::uint32_t>(count->size()) : 0);
  auto extracted = extract_pages(*document, pages);
  if (!extracted) return std::unexpected(operation_failed(extracted.error()));
  return write_document(args.positional()[1], *extracted);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "extract",
    .usage = "IN OUT --pages LIST [--password P]",
    .summary = "write the listed pages of IN, without protection, to OUT",
    .value_options = {"--pages"},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_extract,
});

}  // namespace velno::doc
