/*
 * Checks a rotation request before any helper work, reduces the angle to quarter turns, and hands
 * the sealed document and the chosen pages to the page helper's turn_pages operation. The
 * page-number overload turns the list into one-page spans and reuses the span overload.
 */
#include "document_requests/pdf_rotate.hpp"

#include <utility>

namespace velno {

std::expected<std::vector<std::uint8_t>, Message> rotate_pdf(
    HelperJobs& jobs, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const ChosenPages& pages, std::int32_t degrees) {
  if (!pages.all && pages.spans.empty()) return std::unexpected(Message("rt.rotate_no_pages"));
  // C++ % keeps the dividend's sign, so a negative remainder is lifted by 360: -90 gives 270, -450
  // gives -90 then 270, 720 gives 0; 270 then goes to the helper as 3 quarter turns.
  const std::int32_t angle = degrees % 360 < 0 ? degrees % 360 + 360 : degrees % 360;
  if (angle % 90 != 0) return std::unexpected(Message("rt.rotate_angle_invalid"));
  auto sealed = seal_job_document(document, password);
  if (!sealed) {
    return std::unexpected(
        Message("rt.pdf_read_failed_detail").with_message("detail", Message::system_reason(std::move(sealed.error()))));
  }
  auto turned =
      jobs.edit_document(*sealed, document_operation<DocumentOperationKind::turn_pages>({pages, angle / 90}));
  if (!turned) return std::unexpected(std::move(turned.error().message));
  return std::move(turned->bytes);
}

std::expected<std::vector<std::uint8_t>, Message> rotate_pdf(
    HelperJobs& jobs, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const PageNumbers& pages, std::int32_t degrees) {
  ChosenPages chosen;
  // Each distinct page becomes its own span: pages 5, 2, 5 give the spans 2–2 and 5–5.
  for (const std::uint32_t page : distinct_pages(pages)) chosen.spans.push_back({page, page});
  return rotate_pdf(jobs, document, password, chosen, degrees);
}

}  // namespace velno
