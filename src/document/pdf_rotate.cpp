#include "document/pdf_rotate.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <set>

#include "document/pdf_decrypt.hpp"
#include "document/page_tree.hpp"
#include "document/protected_edit.hpp"
#include "document/qpdf_bytes.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {
namespace {

std::string page_load_error(const PdfiumError& e) {
  return "ページ取得に失敗しました: " + e.message();
}
std::string save_error(const PdfiumError& e) {
  return "回転後PDFの生成に失敗しました: " + e.message();
}
std::string rotation_read_error(const PdfiumError& e) {
  return "回転情報取得に失敗しました: " + e.message();
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> rotate_pages(
    std::span<const std::uint8_t> document, const PageNumbers& pages, std::int32_t degrees) {
  if (pages.empty()) return std::unexpected(std::string("回転ページが指定されていません。"));
  const std::int32_t angle = degrees % 360 < 0 ? degrees % 360 + 360 : degrees % 360;
  if (angle % 90 != 0) return std::unexpected(std::string("回転角は90°単位で指定してください。"));
  const PageNumbers turned = distinct_pages(pages);

  auto pdfium = load_pdfium_bindings();
  if (!pdfium) return std::unexpected(pdfium.error());
  auto opened = pdfium->open_document_from_bytes({document.begin(), document.end()}, std::nullopt);
  if (!opened) return std::unexpected("PDFの読み込みに失敗しました: " + opened.error().message());
  const std::uint16_t count = pdfium->page_count(*opened);
  if (count == 0) return std::unexpected(std::string("PDFにページがありません。"));
  for (const std::uint32_t number : turned) {
    if (number > count) return std::unexpected(page_range_error(count));
    auto page = pdfium->load_page(*opened, number - 1);
    if (!page) return std::unexpected(page_load_error(page.error()));
    const int current = pdfium->page_rotation(*page);
    if (current < 0 || current > 3) {
      return std::unexpected(rotation_read_error(PdfiumError::failed("FPDFPage_GetRotation")));
    }
    const int quarter_turns = (angle / 90 + current) % 4;
    pdfium->set_page_rotation(*page, quarter_turns);
    pdfium->close_page(std::move(*page));
  }
  auto saved = pdfium->save_document(*opened);
  if (!saved) return std::unexpected(save_error(saved.error()));
  return std::move(*saved);
}

std::expected<std::vector<std::uint8_t>, std::string> rotate_pdf(
    std::span<const std::uint8_t> document, const std::optional<std::string>& password,
    const PageNumbers& pages, std::int32_t degrees) {
  // Each step holds PDFium on its own; the decryption's instance is gone
  // before the rotation takes one.
  auto editable = open_for_page_edit({document.begin(), document.end()}, password);
  if (!editable) return std::unexpected(editable.error());
  auto turned = pages_to_turn(editable->bytes, pages);
  if (!turned) return std::unexpected(std::move(turned.error()));
  auto rotated = rotate_pages(editable->bytes, *turned, degrees);
  if (!rotated) return rotated;
  return finish_page_edit(*editable, std::move(*rotated));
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
  std::sort(sorted.begin(), sorted.end());
  std::set<QPDFObjGen> seen;
  PageNumbers turned;
  for (const std::uint32_t page : sorted) {
    // Zeros and pages past the end are the rotation's to judge; a page
    // written into its node directly has no object to share.
    const bool listed = page != 0 && page <= objects.size() && objects[page - 1].getObj() != 0;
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
    for (std::size_t page = 1; page <= count && page <= UINT32_MAX; ++page) {
      numbers.push_back(static_cast<std::uint32_t>(page));
    }
    return numbers;
  } catch (const std::exception& failure) {
    return std::unexpected(PageListError{false, qpdf_failure_text(failure)});
  }
}

std::expected<PageNumbers, std::string> pages_to_rotate_all(
    std::span<const std::uint8_t> document, const std::optional<std::string>& password) {
  std::optional<std::vector<std::uint8_t>> plain;
  if (password) {
    auto decrypted = decrypt_with_password(document, password);
    if (decrypted) plain = std::move(*decrypted);
  }
  auto pages = document_page_numbers(plain ? *plain : document);
  if (!pages && pages.error().needs_password) return PageNumbers{};
  if (!pages) return std::unexpected(pages.error().message);
  if (pages->empty()) return std::unexpected(std::string("no pages"));
  return std::move(*pages);
}

}  // namespace velno
