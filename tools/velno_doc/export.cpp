// velno-doc export: page images of a document in a new folder, as the export
// dialog writes them.
#include <charconv>
#include <iostream>

#include "export/export_failure.hpp"
#include "harness/document_files.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

// A whole number from `lowest` to `highest`, or why not.
std::expected<std::uint32_t, Failure> number_option(const Arguments& args, std::string_view option,
                                                    std::uint32_t fallback, std::uint32_t lowest,
                                                    std::uint32_t highest) {
  // An absent option gives `fallback` with no range check. Given text must be digits only, because
  // from_chars reads no sign and no spaces, and it must lie from `lowest` to `highest`. For
  // example, "--dpi 1000" fails as "--dpi needs a whole number from 72 to 600".
  const std::optional<std::string> text = args.value(option);
  if (!text) return fallback;
  std::uint32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (text->empty() || stop != end || error != std::errc() || value < lowest || value > highest) {
    return std::unexpected(usage_error(std::string(option) + " needs a whole number from " +
                                       std::to_string(lowest) + " to " + std::to_string(highest)));
  }
  return value;
}

// Every option is checked before IN is read, so usage errors (exit code 2) come before any file
// error. The format text picks png, or jpeg under either of two spellings.
Outcome run_export(const Arguments& args) {
  ExportImagesRequest request;
  const std::string format = args.value("--format").value_or("");
  if (format == "png") {
    request.png = true;
  } else if (format == "jpeg" || format == "jpg") {
    request.png = false;
  } else {
    return std::unexpected(usage_error("--format must be png or jpeg"));
  }
  // Without --to, the range runs to the last page (the job bounds it).
  auto from = number_option(args, "--from", 1, 1, 4294967295u);
  if (!from) return std::unexpected(from.error());
  auto to = number_option(args, "--to", 4294967295u, 1, 4294967295u);
  if (!to) return std::unexpected(to.error());
  auto dpi = number_option(args, "--dpi", 300, 72, 600);
  if (!dpi) return std::unexpected(dpi.error());
  // Quality 1 to 5 becomes level 0 to 4 below, so the default of 3 is level 2.
  auto quality = number_option(args, "--quality", 3, 1, 5);
  if (!quality) return std::unexpected(quality.error());
  request.from = *from;
  request.to = *to;
  request.dpi = *dpi;
  request.quality_level = static_cast<std::uint8_t>(*quality - 1);
  request.grayscale = args.flag("--gray");
  // Exactly three positional arguments are required, so indices 0 to 2 are always present.
  request.base_dir = args.positional()[1];
  request.folder_name = args.positional()[2];

  // As the program exports: the document as held, opened with its password.
  auto document = read_document(args.positional()[0]);
  if (!document) return std::unexpected(document.error());
  auto exported = export_page_images(*helper_jobs_for(args), *document, args.password(), request, ExportProgress{});
  // A failed export becomes its shown message with exit code 1.
  if (!exported) return std::unexpected(operation_failed(export_failure_message(exported.error())));
  // The folder is printed under the name check_export_folder_name returns, so a FOLDER of " all "
  // prints as BASEDIR/all.
  std::cout << (request.base_dir / check_export_folder_name(request.folder_name).value()).string()
            << '\n';
  return {};
}

}  // namespace

// parse_arguments rejects any value option missing from this list, and any flag given a value, as
// a usage error.
VELNO_DOC_SUBCOMMAND({
    .name = "export",
    .usage = "IN BASEDIR FOLDER --format png|jpeg [--from A] [--to B] [--dpi N] [--quality 1..5] "
             "[--gray] [--password P] [--in-process]",
    .summary = "write pages as images in the new folder BASEDIR/FOLDER and print that folder",
    .value_options = {"--format", "--from", "--to", "--dpi", "--quality"},
    .flags = {"--gray", kInProcessFlag},
    .min_positional = 3,
    .max_positional = 3,
    .run = run_export,
});

}  // namespace velno::doc
