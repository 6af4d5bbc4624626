// velno-doc ocr IN OUT --lang ja|en [--deskew] [--denoise] [--contrast] [--password P] [--in-process]:
// the recognition job of the program's OCR command, written to OUT; its pages
// drawn by the page helper as in the program (--in-process: in velno-doc).
#include <iostream>

#include "harness/document_files.hpp"
#include "harness/pdfium_choice.hpp"
#include "ocr/ocr_job.hpp"

namespace velno::doc {
namespace {

void print_progress(std::uint32_t current, std::uint32_t total, std::uint32_t skipped) {
  if (current <= total) {
    std::cerr << "page " << current << " of " << total;
    if (skipped > 0) std::cerr << " (" << skipped << " with text skipped)";
    std::cerr << '\n';
  } else if (current == total + 1) {
    std::cerr << "writing the text layer\n";
  } else {
    const std::uint32_t pages = total - skipped;
    std::cerr << "text layer: " << current - total - 1 << " of " << pages << (pages == 1 ? " page\n" : " pages\n");
  }
}

Outcome run_ocr_command(const Arguments& args) {
  const std::string lang = args.value("--lang").value_or("");
  if (lang != "ja" && lang != "en") return std::unexpected(usage_error("--lang is ja or en"));
  auto input = read_document(args.positional()[0]);
  if (!input) return std::unexpected(input.error());
  // As the program does: recognised without the protection, the result
  // protected as the document was.
  OcrJob job{std::move(*input), args.password(),
             OcrOptions{lang, args.flag("--deskew"), args.flag("--denoise"), args.flag("--contrast")}};
  auto result = run_ocr_job(*helper_jobs_for(args), job, print_progress);
  if (!result && result.error().key == ALL_HAVE_TEXT_MARKER) {
    std::cout << "all pages have text\n";
    return {};
  }
  if (!result) return std::unexpected(operation_failed(result.error()));
  return write_document(args.positional()[1], *result);
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "ocr",
    .usage = "IN OUT --lang ja|en [--deskew] [--denoise] [--contrast] [--password P] [--in-process]",
    .summary = "recognise the text of pages without text and add it as an invisible layer",
    .value_options = {"--lang"},
    .flags = {"--deskew", "--denoise", "--contrast", kInProcessFlag},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_ocr_command,
});

}  // namespace velno::doc
