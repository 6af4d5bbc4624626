/*
 * Runs a page rotation inside the page helper. run_rotation decodes the request, counts the
 * protected document's pages and takes its protection off. It then chooses page numbers from the
 * whole page tree or from the requested spans and passes the distinct ones to turn_with_pdfium.
 * turn_with_pdfium opens the plain bytes in PDFium, refuses any page past PDFium's count before
 * turning anything, turns each page and saves. run_rotation then puts the protection back.
 */
#include "document/page_turning.hpp"

#include <algorithm>
#include <utility>

#include "document/page_lists.hpp"
#include "document/protected_edit.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {
namespace {

// The key's message with `reason` nested as its {detail}; the helpers below choose the key for
// each kind of PDFium failure.
Message failed(std::string_view key, Message reason) {
  return Message(std::string(key)).with_message("detail", std::move(reason));
}
Message page_load_error(const PdfiumError& e) { return failed("rt.page_get_failed_detail", e.reason()); }
Message save_error(const PdfiumError& e) { return failed("rt.rotated_pdf_failed_detail", e.reason()); }
Message rotation_read_error(const PdfiumError& e) { return failed("rt.rotation_get_failed_detail", e.reason()); }
Message beyond_page_limit_error(std::uint32_t pages_in_file) {
  return Message("rt.rotate_beyond_page_limit").with_number("count", pages_in_file);
}

// Turns `pages` (ascending, each once) of the unprotected document by PDFium.
std::expected<std::vector<std::uint8_t>, Message> turn_with_pdfium(std::span<const std::uint8_t> document,
                                                                       const PageNumbers& pages,
                                                                       std::int32_t quarter_turns,
                                                                       const PagesDone& done) {
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) return std::unexpected(std::move(pdfium.error()));
  auto opened = pdfium->open_document_from_memory(document, std::nullopt);
  if (!opened) return std::unexpected(failed("rt.pdf_read_failed_detail", opened.error().reason()));
  const std::uint16_t count = pdfium->page_count(*opened);
  if (count == 0) return std::unexpected(Message("rt.pdf_no_pages"));
  // A page past the count fails the rotation before any page is turned.
  const auto highest = std::max_element(pages.begin(), pages.end());
  // When PDFium, whose count is held here in 16 bits, counts fewer pages than the file lists, the
  // file's own count is reported as the limit; otherwise the request simply names a page past the
  // end.
  if (highest != pages.end() && *highest > count) {
    const std::uint32_t in_file = pdfium->pages_in_file(*opened);
    return std::unexpected(in_file > count ? beyond_page_limit_error(in_file) : page_range_message(count));
  }
  std::uint32_t turned = 0;
  for (const std::uint32_t number : pages) {
    auto page = pdfium->load_page(*opened, number - 1);
    if (!page) return std::unexpected(page_load_error(page.error()));
    const int current = pdfium->page_rotation(*page);
    // Rotation is read in quarter turns, so any value outside 0..3 is treated as a failed read.
    if (current < 0 || current > 3) {
      return std::unexpected(rotation_read_error(PdfiumError::failed("FPDFPage_GetRotation")));
    }
    // The requested turns are added modulo 4: a page at 3 turned by 2 ends at (2 + 3) % 4 = 1.
    pdfium->set_page_rotation(*page, (quarter_turns + current) % 4);
    pdfium->close_page(std::move(*page));
    // Progress reports how many pages have been turned so far, 1 after the first, not the page
    // number.
    if (done) done(++turned);
  }
  auto saved = pdfium->save_document(*opened);
  if (!saved) return std::unexpected(save_error(saved.error()));
  return std::move(*saved);
}

}  // namespace

std::expected<OperationOutcome, Message> run_rotation(const JobDocument& document,
                                                        std::span<const std::uint8_t> parameters,
                                                        const OperationSteps& steps) {
  const std::optional<RotationRequest> request = decode_operation<DocumentOperationKind::turn_pages>(parameters);
  if (!request) return std::unexpected(failed("rt.rotated_pdf_failed_detail", Message::unexpected("a damaged rotation")));
  // Counted from the original bytes with the document's own password before the protection is
  // removed; this count bounds the spans chosen below.
  const std::uint32_t count = count_pages(document.bytes(), document.password, steps);
  auto plain = PlainDocument::of(document);
  if (!plain) return std::unexpected(std::move(plain.error()));
  PageNumbers chosen;
  if (request->pages.all) {
    auto every_page = document_page_numbers(plain->bytes());
    if (!every_page) return std::unexpected(failed("rt.pdf_parse_failed_detail", std::move(every_page.error().reason)));
    if (every_page->empty()) return std::unexpected(Message("rt.pdf_no_pages"));
    chosen = std::move(*every_page);
  } else {
    // A document qpdf cannot count has its span's first page, for the rotation to refuse.
    chosen = pages_in_spans(request->pages.spans, count);
  }
  auto turned = pages_to_turn(plain->bytes(), chosen);
  if (!turned) return std::unexpected(std::move(turned.error()));
  // distinct_pages leaves each page once, in ascending order, as turn_with_pdfium expects.
  auto rotated = turn_with_pdfium(plain->bytes(), distinct_pages(*turned), request->quarter_turns, steps.done);
  if (!rotated) return std::unexpected(std::move(rotated.error()));
  // The turned bytes get back the protection the input had.
  auto written = plain->protect_again(std::move(*rotated));
  if (!written) return std::unexpected(std::move(written.error()));
  return OperationOutcome{std::move(*written), 0, document.password, {{document.bytes(), document.password}}};
}

}  // namespace velno
