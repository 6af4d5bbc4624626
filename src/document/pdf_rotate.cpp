/*
 * Rotation requests travel as bytes between this process and the PDFium page helper, and the page
 * lists for a rotation are worked out here with qpdf. rotate_pdf checks the request, normalizes
 * the angle to quarter turns and seals the document with its password. It then hands the encoded
 * request to PdfiumJobs as a turn_pages document operation, and decode_rotation_request reads the
 * request back on the helper's side. pages_to_turn and document_page_numbers read only the page
 * tree, to choose or count pages before the rotation runs.
 */
#include "document/pdf_rotate.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <set>

#include "base/wire_bytes.hpp"
#include "document/page_tree.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {

// The turn count goes first and the page choice after it; decode_rotation_request reads them in
// that order.
std::vector<std::uint8_t> encode_rotation_request(const RotationRequest& request) {
  WireWriter out;
  out.i32(request.quarter_turns);
  write_page_choice(out, request.pages);
  return out.take();
}

std::optional<RotationRequest> decode_rotation_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  RotationRequest request;
  request.quarter_turns = in.i32();
  std::optional<ChosenPages> pages = read_page_choice(in);
  // Trailing bytes, a missing page choice or a turn count outside 0..3 all make the whole request
  // unreadable.
  if (!pages || !in.complete() || request.quarter_turns < 0 || request.quarter_turns > 3) return std::nullopt;
  request.pages = std::move(*pages);
  return request;
}

std::expected<std::vector<std::uint8_t>, std::string> rotate_pdf(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const ChosenPages& pages, std::int32_t degrees) {
  if (!pages.all && pages.spans.empty()) return std::unexpected(std::string("回転ページが指定されていません。"));
  // The angle is brought into 0..359 first: -90 % 360 is -90, so it becomes 270, three quarter
  // turns; 450 becomes 90, one quarter turn.
  const std::int32_t angle = degrees % 360 < 0 ? degrees % 360 + 360 : degrees % 360;
  if (angle % 90 != 0) return std::unexpected(std::string("回転角は90°単位で指定してください。"));
  // The job carries the document together with its password, so a protected document is opened
  // where the job runs.
  auto sealed = seal_job_document(document, password);
  if (!sealed) return std::unexpected("PDFの読み込みに失敗しました: " + sealed.error());
  auto turned = pdfium.edit_document(
      *sealed, {DocumentOperationKind::turn_pages, encode_rotation_request({pages, angle / 90})});
  if (!turned) return std::unexpected(job_error_text(turned.error(), {}));
  return std::move(turned->bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> rotate_pdf(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const PageNumbers& pages, std::int32_t degrees) {
  ChosenPages chosen;
  // Each distinct page becomes a one-page span, for example {4, 2, 4} gives the spans 2..2 and
  // 4..4 if distinct_pages sorts them.
  for (const std::uint32_t page : distinct_pages(pages)) chosen.spans.push_back({page, page});
  return rotate_pdf(pdfium, document, password, chosen, degrees);
}

std::expected<PageNumbers, std::string> pages_to_turn(std::span<const std::uint8_t> document,
                                                     const PageNumbers& pages) {
  auto loaded = load_qpdf(document);
  if (!loaded) return std::unexpected("PDFの解析に失敗しました: " + loaded.error().message);
  std::vector<QPDFObjGen> objects;
  try {
    auto listed = page_tree_objects(**loaded);
    if (!listed) return std::unexpected("PDFの解析に失敗しました: " + listed.error());
    objects = std::move(*listed);
  } catch (const std::exception& failure) {
    return std::unexpected("PDFの解析に失敗しました: " + qpdf_failure_text(failure));
  }
  PageNumbers sorted = pages;
  // Sorting makes the first listed page that shows a shared page object the lowest number, and
  // that page is the one kept.
  std::sort(sorted.begin(), sorted.end());
  std::set<QPDFObjGen> seen;
  PageNumbers turned;
  for (const std::uint32_t page : sorted) {
    // Zeros and pages past the end are the rotation's to judge; a page
    // written into its node directly has no object to share.
    const bool listed = page != 0 && page <= objects.size() && objects[page - 1].getObj() != 0;
    // Pages that are not listed are kept even when repeated; for a listed page, set::insert
    // returns false for an object already seen. If pages 1 and 3 share one object, the input {3,
    // 1} yields only {1}.
    if (!listed || seen.insert(objects[page - 1]).second) turned.push_back(page);
  }
  return turned;
}

std::expected<PageNumbers, PageListError> document_page_numbers(
    std::span<const std::uint8_t> document) {
  auto loaded = load_qpdf(document);
  if (!loaded)
    return std::unexpected(PageListError{loaded.error().needs_password, loaded.error().message});
  try {
    const std::size_t count = QPDFPageDocumentHelper(**loaded).getAllPages().size();
    PageNumbers numbers;
    numbers.reserve(count);
    // Numbers stop at UINT32_MAX, so a count beyond the 32-bit range is cut off rather than
    // wrapped.
    for (std::size_t page = 1; page <= count && page <= UINT32_MAX; ++page) {
      numbers.push_back(static_cast<std::uint32_t>(page));
    }
    return numbers;
  } catch (const std::exception& failure) {
    // A failure while reading the pages comes after the document has opened, so it is never
    // reported as needing a password.
    return std::unexpected(PageListError{false, qpdf_failure_text(failure)});
  }
}

}  // namespace velno
