// velno-doc insert: the pages of a second file into a document, as the Insert menu does.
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

// The only words --at accepts, each mapped to the InsertAt place handed to insert_document_pages.
// The error text below is written out separately, so adding an entry here means updating it too.
constexpr std::array<std::pair<std::string_view, InsertAt>, 4> kPlaces{{
    {"before-current", InsertAt::before_current},
    {"after-current", InsertAt::after_current},
    {"before-first", InsertAt::before_first},
    {"after-last", InsertAt::after_last},
}};

Outcome run_insert(const Arguments& args) {
  // A missing --at becomes the empty string, which matches no entry and gets the same usage error
  // as an unknown word, so --at is in effect required.
  const std::string place = args.value("--at").value_or("");
  const auto found = std::ranges::find(kPlaces, std::string_view(place),
                                       &std::pair<std::string_view, InsertAt>::first);
  if (found == kPlaces.end()) {
    return std::unexpected(
        usage_error("--at takes before-current, after-current, before-first or after-last"));
  }
  // A missing --current is handed to parse_page_number as empty text. Any error it reports is
  // prefixed with the option name and exits with status 2.
  auto current = parse_page_number(args.value("--current").value_or(""));
  if (!current) return std::unexpected(usage_error("--current: " + current.error()));
  // Both files are read before the operation starts. Their read errors are already Failures and
  // are returned unchanged. Indexes 0 to 2 are within range because parse_arguments checks the
  // count against min_positional 3.
  auto base = read_document(args.positional()[0]);
  if (!base) return std::unexpected(base.error());
  auto inserted = read_document(args.positional()[1]);
  if (!inserted) return std::unexpected(inserted.error());

  // A protected BASE is given with the password it was opened with, and stays protected.
  auto result = insert_document_pages(*helper_jobs_for(args), *base, args.password(), *inserted,
                                      found->second, *current);
  if (!result) return std::unexpected(operation_failed(result.error()));
  // OUT is written only after the insertion succeeded. A failed write's Outcome is returned as it
  // is.
  if (auto written = write_document(args.positional()[2], result->bytes); !written) return written;
  // The current page after the insertion, reported as the one line on standard output.
  std::cout << result->current_page << '\n';
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "insert",
    .usage =
        "BASE INSERTED OUT --at before-current|after-current|before-first|after-last --current N "
        "[--password P] [--in-process]",
    .summary = "insert every page of INSERTED into BASE, write OUT and print the new current page",
    .value_options = {"--at", "--current"},
    .flags = {kInProcessFlag},
    .min_positional = 3,
    .max_positional = 3,
    .run = run_insert,
});

}  // namespace velno::doc
