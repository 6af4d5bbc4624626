// velno-doc rotate: turn pages as the rotate dialog does, protection kept.
#include <charconv>

#include "document_requests/pdf_rotate.hpp"
#include "harness/document_files.hpp"
#include "harness/page_list.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

Outcome run_rotate(const Arguments& args) {
  const std::string degrees_text = args.value("--degrees").value_or("");
  std::int32_t degrees = 0;
  const char* end = degrees_text.data() + degrees_text.size();
  const auto [stop, error] = std::from_chars(degrees_text.data(), end, degrees);
  if (degrees_text.empty() || stop != end || error != std::errc()) {
    return std::unexpected(usage_error("--degrees needs a whole number of degrees"));
  }
  auto list = parse_page_list(args.value("--pages").value_or(""));
  if (!list) return std::unexpected(usage_error("--pages: " + list.error()));
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());

  // As the program does: the password is the one the document was opened
  // with; the pages are chosen where they are turned.
  auto rotated = rotate_pdf(*helper_jobs_for(args), *document, args.password(),
                            ChosenPages{list->all, list->spans}, degrees);
  if (!rotated) return std::unexpected(operation_failed(rotated.error()));
  return write_document(args.positional()[1], *rotated);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "rotate",
    .usage = "IN OUT --pages LIST|all --degrees D [--password P] [--in-process]",
    .summary = "turn pages by D degrees (a multiple of 90, negative anticlockwise) and write OUT",
    .value_options = {"--pages", "--degrees"},
    .flags = {kInProcessFlag},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_rotate,
});

}  // namespace velno::doc
