// velno-doc delete: remove the current page, or the pages before or after it, as the Delete Pages
// menu does.
#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>
#include <utility>

#include "document_requests/document_operations.hpp"
#include "harness/document_files.hpp"
#include "harness/page_list.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

// These are exact, case-sensitive names for --mode. Any other text finds no entry and is a usage
// error, and so does an absent --mode, which is read as an empty string.
constexpr std::array<std::pair<std::string_view, DeleteMode>, 3> kModes{{
    {"current", DeleteMode::current},
    {"before", DeleteMode::before_current},
    {"after", DeleteMode::after_current},
}};

// Both options are checked before IN is read, so a usage error (exit code 2) never depends on the
// file. OUT is written only when the deletion succeeds, and the new current page is printed only
// after OUT is written.
Outcome run_delete(const Arguments& args) {
  const std::string mode = args.value("--mode").value_or("");
  const auto found = std::ranges::find(kModes, std::string_view(mode),
                                       &std::pair<std::string_view, DeleteMode>::first);
  if (found == kModes.end())
    return std::unexpected(usage_error("--mode takes current, before or after"));
  // An absent --current is parsed as an empty string, which fails as "--current: not a page number
  // or range: """.
  auto current = parse_page_number(args.value("--current").value_or(""));
  if (!current) return std::unexpected(usage_error("--current: " + current.error()));
  // This index is in bounds because the subcommand takes exactly two positional arguments.
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());

  // A protected IN is given with the password it was opened with, and stays protected.
  auto result =
      delete_document_pages(*helper_jobs_for(args), *document, args.password(), *current, found->second);
  if (!result) return std::unexpected(operation_failed(result.error()));
  if (auto written = write_document(args.positional()[1], result->bytes); !written) return written;
  std::cout << result->current_page << '\n';
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "delete",
    .usage = "IN OUT --mode current|before|after --current N [--password P] [--in-process]",
    .summary = "delete the current page, or every page before or after it, write OUT and print the "
               "new current page",
    .value_options = {"--mode", "--current"},
    .flags = {kInProcessFlag},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_delete,
});

}  // namespace velno::doc
