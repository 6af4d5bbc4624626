#pragma once
// Turning pages by multiples of 90 degrees, a protected document keeping its
// protection as it was. The whole rotation runs in a page helper (a document
// operation of HelperJobs): the protection taken off and put back and the
// pages chosen with qpdf, the pages turned by PDFium. This module words the
// request.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/page_numbers.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// Turns each chosen page by `degrees` (clockwise; negative turns
// anticlockwise) from where it stands; a page object listed more than once
// turns once (pages_to_turn). A protected document is opened with `password`
// (untrimmed) as open_for_page_edit opens it, and written with the protection
// it had. Nothing is returned unless every page was turned.
// Errors, in this order: rt.rotate_no_pages, rt.rotate_angle_invalid,
// open_for_page_edit's, rt.pdf_parse_failed_detail, rt.pdf_no_pages,
// rt.page_range_invalid (rt.rotate_beyond_page_limit past the pages shown),
// the PDFium loader's text, rt.pdf_read_failed_detail,
// rt.page_get_failed_detail, rt.rotation_get_failed_detail,
// rt.rotated_pdf_failed_detail, finish_page_edit's, check_reads_back's, and
// the page helper's stops (time, memory, crash).
std::expected<std::vector<std::uint8_t>, Message> rotate_pdf(
    HelperJobs& jobs, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const ChosenPages& pages, std::int32_t degrees);
// The listed pages (zeros and repeats ignored).
std::expected<std::vector<std::uint8_t>, Message> rotate_pdf(
    HelperJobs& jobs, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const PageNumbers& pages, std::int32_t degrees);

}  // namespace velno
