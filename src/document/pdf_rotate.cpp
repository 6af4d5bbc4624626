#include "document/pdf_rotate.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <set>

#include "base/wire_bytes.hpp"
#include "document/page_tree.hpp"
#include "document/pdf_decrypt.hpp"
#include "document/protected_edit.hpp"
#include "document/qpdf_bytes.hpp"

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

// The rotation as the page helper reads it: quarter turns clockwise, then
// the pages, each once.
struct PageTurns {
  std::int32_t quarter_turns = 0;
  PageNumbers pages;
};

std::vector<std::uint8_t> encode_page_turns(const PageTurns& turns) {
  WireWriter out;
  out.i32(turns.quarter_turns);
  out.u32(static_cast<std::uint32_t>(turns.pages.size()));
  for (const std::uint32_t page : turns.pages) out.u32(page);
  return out.take();
}

std::optional<PageTurns> decode_page_turns(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  PageTurns turns;
  turns.quarter_turns = in.i32();
  const std::uint32_t count = in.count(4);
  turns.pages.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) turns.pages.push_back(in.u32());
  if (!in.complete() || turns.quarter_turns < 0 || turns.quarter_turns > 3) return std::nullopt;
  return turns;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> rotate_pages(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document, const PageNumbers& pages,
    std::int32_t degrees) {
  if (pages.empty()) return std::unexpected(std::string("回転ページが指定されていません。"));
  const std::int32_t angle = degrees % 360 < 0 ? degrees % 360 + 360 : degrees % 360;
  if (angle % 90 != 0) return std::unexpected(std::string("回転角は90°単位で指定してください。"));
  auto sealed = seal_job_document(document);
  if (!sealed) return std::unexpected("PDFの読み込みに失敗しました: " + sealed.error());
  auto turned = pdfium.edit_document(
      *sealed,
      {DocumentOperationKind::turn_pages, encode_page_turns({angle / 90, distinct_pages(pages)})});
  if (!turned) return std::unexpected(job_error_text(turned.error(), {}));
  return std::move(turned->bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> turn_pages_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps) {
  const std::optional<PageTurns> turns = decode_page_turns(parameters);
  if (!turns)
    return std::unexpected(std::string("回転後PDFの生成に失敗しました: a damaged rotation"));
  auto opened = pdfium.open_document_from_memory(document.bytes(), document.password);
  if (!opened) return std::unexpected("PDFの読み込みに失敗しました: " + opened.error().message());
  const std::uint16_t count = pdfium.page_count(*opened);
  if (steps.counted) steps.counted(count);
  if (count == 0) return std::unexpected(std::string("PDFにページがありません。"));
  std::uint32_t done = 0;
  for (const std::uint32_t number : turns->pages) {
    if (number > count) return std::unexpected(page_range_error(count));
    auto page = pdfium.load_page(*opened, number - 1);
    if (!page) return std::unexpected(page_load_error(page.error()));
    const int current = pdfium.page_rotation(*page);
    if (current < 0 || current > 3) {
      return std::unexpected(rotation_read_error(PdfiumError::failed("FPDFPage_GetRotation")));
    }
    pdfium.set_page_rotation(*page, (turns->quarter_turns + current) % 4);
    pdfium.close_page(std::move(*page));
    if (steps.done) steps.done(++done);
  }
  auto saved = pdfium.save_document(*opened);
  if (!saved) return std::unexpected(save_error(saved.error()));
  return std::move(*saved);
}

std::expected<std::vector<std::uint8_t>, std::string> rotate_pdf(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password, const PageNumbers& pages, std::int32_t degrees) {
  auto editable = open_for_page_edit({document.begin(), document.end()}, password);
  if (!editable) return std::unexpected(editable.error());
  auto turned = pages_to_turn(editable->bytes, pages);
  if (!turned) return std::unexpected(std::move(turned.error()));
  auto rotated = rotate_pages(pdfium, editable->bytes, *turned, degrees);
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
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password) {
  std::optional<std::vector<std::uint8_t>> plain;
  if (password) {
    auto decrypted = decrypt_with_password(pdfium, document, password);
    if (decrypted) plain = std::move(*decrypted);
  }
  auto pages = document_page_numbers(plain ? *plain : document);
  if (!pages && pages.error().needs_password) return PageNumbers{};
  if (!pages) return std::unexpected(pages.error().message);
  if (pages->empty()) return std::unexpected(std::string("no pages"));
  return std::move(*pages);
}

}  // namespace velno
