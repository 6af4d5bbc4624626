#pragma once
// The pages of a document as qpdf lists them, for the page helper's
// operations that choose pages (rotation, and what checks that a document is
// one).
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/message.hpp"
#include "base/page_numbers.hpp"

namespace velno {

// The listed pages with each page object once, ascending: a page object that
// the page tree lists more than once is one page, turned once (by the first
// listed page that shows it). Zeros and numbers past the page tree are kept,
// for the rotation to judge. Error: rt.pdf_parse_failed_detail.
std::expected<PageNumbers, Message> pages_to_turn(std::span<const std::uint8_t> document,
                                                     const PageNumbers& pages);

struct PageListError {
  // Protected, and qpdf cannot open it without its password.
  bool needs_password = false;
  std::string message;
  Message reason;  // the program's words for it, qpdf's as their detail
};

// 1..n for the n pages of the document's page tree, as qpdf counts them.
std::expected<PageNumbers, PageListError> document_page_numbers(
    std::span<const std::uint8_t> document);

}  // namespace velno
