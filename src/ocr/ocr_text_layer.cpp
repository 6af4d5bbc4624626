#include "ocr/ocr_text_layer.hpp"

#include <algorithm>
#include <iostream>

#include "app/atomic_file.hpp"
#include "app/blank_text.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {
namespace {

constexpr int kInvisible = 3;  // text render mode: neither fill nor stroke

std::optional<PdfiumFont> load_layer_font(const PdfiumInstance& pdfium, PdfiumDocument& document,
                                          const std::filesystem::path& font_file) {
  if (auto file = read_file(font_file)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(file->data());
    if (auto font = pdfium.load_truetype_font(document, {data, file->size()})) return *font;
  }
  if (auto font = pdfium.load_standard_font(document, "Helvetica")) return *font;
  return std::nullopt;
}

void report_word_failure(std::uint32_t page_number, const std::string& text, const PdfiumError& error) {
  std::cerr << "[OCR] テキストオブジェクト作成失敗 (page " << page_number << ", word '" << text
            << "'): " << error.message() << "\n";
}

// Adds the page's words; a word that fails is reported and left out.
void add_words(const PdfiumInstance& pdfium, const PdfiumDocument& document, PdfiumPage& page,
               const std::optional<PdfiumFont>& font, const OcrPageResult& result) {
  for (const OcrLine& line : result.lines) {
  for (const OcrWord& word : line.words) {
    if (is_blank(word.text)) continue;
    const OcrWordPlacement at = ocr_word_placement(word, result);
    auto object = font ? pdfium.create_text_object(document, *font, at.font_size, word.text)
                       : PdfiumResult<PdfiumTextObject>(
                             std::unexpected(PdfiumError::failed("FPDFText_LoadStandardFont")));
    if (!object) {
      report_word_failure(result.page_number, word.text, object.error());
      continue;
    }
    // Set while the object is still ours: inserting hands it to the page.
    (void)pdfium.set_text_render_mode(*object, kInvisible);
    pdfium.transform_page_object(*object, 1, 0, 0, 1, static_cast<double>(at.e), static_cast<double>(at.f));
    pdfium.insert_page_object(page, std::move(*object));
  }
  }
}

}  // namespace

OcrWordPlacement ocr_word_placement(const OcrWord& word, const OcrPageResult& page) {
  const auto image_w = static_cast<float>(page.image_width);
  const auto image_h = static_cast<float>(page.image_height);
  OcrWordPlacement at;
  at.font_size = std::max(word.height / image_h * page.page_height_pt, 4.0f);
  at.e = word.x / image_w * page.page_width_pt;
  at.f = page.page_height_pt - (word.y + word.height) / image_h * page.page_height_pt;
  return at;
}

std::expected<std::vector<std::uint8_t>, std::string> write_ocr_text_layer(
    std::span<const std::uint8_t> document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const std::filesystem::path& font_file) {
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) return std::unexpected(pdfium.error());
  auto opened = pdfium->open_document_from_bytes({document.begin(), document.end()}, std::nullopt);
  if (!opened) return std::unexpected("PDF読み込みに失敗しました: " + opened.error().message());
  const std::optional<PdfiumFont> font = load_layer_font(*pdfium, *opened, font_file);

  std::uint32_t done = 0;
  for (const OcrPageResult& result : results) {
    ++done;
    if (result.lines.empty()) {
      reporter.page_written(done);
      continue;
    }
    auto page = pdfium->load_page(*opened, result.page_number - 1);
    if (!page) {
      return std::unexpected("ページ取得失敗 (page " + std::to_string(result.page_number) +
                             "): " + page.error().message());
    }
    add_words(*pdfium, *opened, *page, font, result);
    reporter.page_written(done);
    // Writes the page's content once, with every word in it.
    pdfium->close_page(std::move(*page));
  }
  auto saved = pdfium->save_document(*opened);
  if (!saved) return std::unexpected("OCR済みPDF保存失敗: " + saved.error().message());
  return std::move(*saved);
}

}  // namespace velno
