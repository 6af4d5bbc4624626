#pragma once
// Turning pages by multiples of 90 degrees; a protected document stays
// protected with the same password. The pages are turned by PDFium in a
// page helper (a document operation of PdfiumJobs); which pages, and the
// protection, are qpdf's work in the caller's process.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/page_numbers.hpp"
#include "engine/pdfium_instance.hpp"
#include "engine/pdfium_jobs.hpp"

namespace velno {

// Turns each listed page by `degrees` (clockwise; negative turns
// anticlockwise) from where it stands, on a protected or unprotected
// document; a page object listed more than once turns once (pages_to_turn).
// A protected document is opened with `password` (untrimmed) as
// open_for_page_edit opens it, turned, and written with the protection it had.
// Errors: those of open_for_page_edit, rotate_pages and finish_page_edit, unchanged.
std::expected<std::vector<std::uint8_t>, std::string> rotate_pdf(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const PageNumbers& pages, std::int32_t degrees);

// The rotation itself, on an unprotected document. Zeros and repeats in the
// list are ignored; nothing is returned unless every page was turned.
// Errors: "回転ページが指定されていません。", "回転角は90°単位で指定してください。",
// the PDFium loader's text, "PDFの読み込みに失敗しました: {e}", "PDFにページがありません。",
// "ページ範囲が不正です（1〜{n}の範囲で指定してください）", "ページ取得に失敗しました: {e}",
// "回転情報取得に失敗しました: {e}", "回転後PDFの生成に失敗しました: {e}", and the
// page helper's texts when it stopped the rotation (time, memory, crash).
std::expected<std::vector<std::uint8_t>, std::string> rotate_pages(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document, const PageNumbers& pages,
    std::int32_t degrees);

// The turning itself, where PDFium runs (the page helper's turn_pages
// operation): `parameters` as rotate_pages writes them. Reports the page
// count, and each page turned.
std::expected<std::vector<std::uint8_t>, std::string> turn_pages_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps);

// The listed pages with each page object once, ascending: a page object that
// the page tree lists more than once is one page, turned once (by the first
// listed page that shows it). Zeros and numbers past the page tree are kept,
// for the rotation to judge. Error: "PDFの解析に失敗しました: {e}".
std::expected<PageNumbers, std::string> pages_to_turn(std::span<const std::uint8_t> document,
                                                     const PageNumbers& pages);

// Every page of the document, for a rotation of all pages. With a password
// (the document is known to need one) the pages are counted in the copy that
// password unprotects; when it does not, the list is empty so that the
// rotation itself names the password. Error: the document's page tree cannot
// be read, or it has no pages.
std::expected<PageNumbers, std::string> pages_to_rotate_all(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password);

struct PageListError {
  // Protected, and qpdf cannot open it without its password.
  bool needs_password = false;
  std::string message;
};

// 1..n for the n pages of the document's page tree, as qpdf counts them.
std::expected<PageNumbers, PageListError> document_page_numbers(
    std::span<const std::uint8_t> document);

}  // namespace velno
