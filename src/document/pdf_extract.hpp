#pragma once
// A new document that keeps only some pages of another, through qpdf.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"
#include "base/page_numbers.hpp"

namespace velno {

// Keeps the listed pages of an unprotected document, in document order
// whatever the order of the list; zeros and repeats are ignored. Pages left
// out leave nothing of theirs behind: outline entries, links and named
// destinations that pointed at them point at nothing, their widgets leave
// the form with every field left without one (forget_left_out_pages), and
// the written file holds no object that only they used. The kept pages show
// the labels they showed before. When every page is kept the document is
// written as loaded.
// Errors, in this order: rt.extract_no_pages (also for a list of zeros
// only), rt.pdf_parse_failed_detail, rt.pdf_no_pages, rt.page_range_invalid,
// rt.extracted_pdf_failed_detail.
std::expected<std::vector<std::uint8_t>, Message> extract_pages(
    std::span<const std::uint8_t> document, const PageNumbers& pages);
std::expected<std::vector<std::uint8_t>, Message> extract_pages(
    std::span<const std::uint8_t> document, PageSpan pages);

// The pages to keep of a document of `page_count` pages (ascending, each
// once, within the document), or the message that refuses to keep any.
using PageChoice = std::function<std::expected<PageNumbers, Message>(std::uint32_t page_count)>;

// extract_pages with the pages chosen once the document is read and its
// pages counted, so that a caller who needs the count reads the document
// once. Errors: rt.pdf_parse_failed_detail, rt.pdf_no_pages, the choice's
// message unchanged, rt.extracted_pdf_failed_detail.
std::expected<std::vector<std::uint8_t>, Message> extract_chosen_pages(
    std::span<const std::uint8_t> document, const PageChoice& choose);

}  // namespace velno
