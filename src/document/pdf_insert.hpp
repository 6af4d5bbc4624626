#pragma once
// Inserting every page of a second PDF file into a document, through qpdf.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/message.hpp"
#include "helper_wire/operation_table.hpp"

namespace velno {

struct InsertedPdf {
  std::vector<std::uint8_t> bytes;  // the whole new document
  std::uint32_t inserted = 0;       // pages taken from the second file (k)
};

// Inserts all pages of `inserted` into the unprotected document `base` so that
// the first of them becomes page `position` (1..n+1; n+1 appends). Pages
// arrive with everything they inherited in their own file (media box, crop
// box, rotation, resources), a page with no media box anywhere in its file
// taking the one on the base's root, and keep what they reference. Their form
// fields join the base's form (names that clash with the base's renamed); the
// second file's other catalog-level data (outlines, names) stays behind.
// Every page keeps the label it showed in its own file (a file without
// labels numbered by its pages' places in the result; neither labelled, none
// written). The page tree of the result is flat, and pages of `base` keep
// what they inherited too.
// Errors, in this order: rt.pdf_parse_failed_detail, rt.pdf_no_pages,
// rt.insert_pdf_parse_failed_detail, rt.insert_pdf_no_pages,
// rt.insert_position_invalid (count: n + 1), msg.merge.invalid_pages_ref,
// rt.page_dict_fetch_failed_detail, msg.merge.page_dict_invalid,
// rt.page_info_failed, rt.inserted_pdf_failed_detail; qpdf's words are the
// details of their reasons.
std::expected<InsertedPdf, Message> insert_pdf_pages(std::span<const std::uint8_t> base,
                                                         std::span<const std::uint8_t> inserted,
                                                         std::uint32_t position);

// The position for `at` in a document of `page_count` pages: with a = the
// current page (1 for 0) but at most the page count, a, a + 1, 1 or n + 1.
std::uint32_t insert_position(InsertAt at, std::uint32_t current_page, std::uint32_t page_count);

// The page that shows the same content as before: a + k when the pages went
// in at or before a (saturating), else a.
std::uint32_t current_page_after_insert(std::uint32_t position, std::uint32_t anchor,
                                        std::uint32_t inserted);

// The Insert menu's command on an unprotected document: the position from
// `at` and the current page, the insertion, and the new current page.
// Errors: those of insert_pdf_pages.
std::expected<PagesInserted, Message> insert_pages_at(std::span<const std::uint8_t> base,
                                                          std::span<const std::uint8_t> inserted,
                                                          InsertAt at, std::uint32_t current_page);

}  // namespace velno
