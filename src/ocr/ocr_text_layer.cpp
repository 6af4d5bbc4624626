#include "ocr/ocr_text_layer.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <tuple>

#include "base/atomic_file.hpp"
#include "engine/text_encoding.hpp"
#include "ocr/ocr_layer_font.hpp"
#include "ocr/ocr_layer_wire.hpp"
#include "ocr/ocr_line_layout.hpp"

namespace velno {
namespace {

constexpr int kInvisible = 3;  // text render mode: neither fill nor stroke

// The font the words are written in: the cut-down IPA Gothic with its codes,
// or Helvetica (codes: the text itself).
struct LayerFont {
  PdfiumFont handle;
  std::optional<OcrLayerFont> cut;
};

// The cut when it loads, else Helvetica; none when neither loads.
std::optional<LayerFont> load_layer_font(const PdfiumInstance& pdfium, PdfiumDocument& document,
                                         std::optional<OcrLayerFont> cut) {
  if (cut) {
    if (auto font =
            pdfium.load_cid_font(document, cut->font_file, cut->to_unicode, cut->cid_to_gid)) {
      return LayerFont{*font, std::move(*cut)};
    }
  }
  if (auto font = pdfium.load_standard_font(document, "Helvetica")) return LayerFont{*font, std::nullopt};
  return std::nullopt;
}

// The font file cut down to the results' characters; none when it cannot be
// read or cut.
std::optional<OcrLayerFont> cut_layer_font(const std::filesystem::path& font_file,
                                           const std::vector<OcrPageResult>& results) {
  auto file = read_file(font_file);
  if (!file) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(file->data());
  auto cut = make_ocr_layer_font({data, file->size()}, ocr_layer_characters(results));
  if (!cut) return std::nullopt;
  return std::move(*cut);
}

// The code of a character in the standard fonts' encoding (WinAnsi): Latin-1
// but for 0x80 … 0x9F, which hold typographic marks; 0 for the others.
std::uint32_t win_ansi_code(char32_t c) {
  static constexpr std::array<char32_t, 32> kHigh = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return c;
  const auto* high = std::ranges::find(kHigh, c);
  return c != 0 && high != kHigh.end() ? static_cast<std::uint32_t>(0x80 + (high - kHigh.begin())) : 0;
}

// The font's measures in em: advances from the cut font's own metrics, or
// Helvetica's as PDFium has them; ascent and descent as PDFium writes them.
OcrFontMetrics metrics_of(const PdfiumInstance& pdfium, const LayerFont& font) {
  OcrFontMetrics metrics;
  if (auto reach = pdfium.font_ascent_descent(font.handle, 1.0f)) std::tie(metrics.ascent, metrics.descent) = *reach;
  if (font.cut) {
    metrics.width = [&cut = *font.cut](std::u32string_view text) { return cut.width_of(text); };
    return metrics;
  }
  metrics.width = [&pdfium, handle = font.handle](std::u32string_view text) {
    float width = 0;
    for (const char32_t c : text) {
      const std::uint32_t code = win_ansi_code(c);
      if (code != 0) width += pdfium.glyph_width(handle, code, 1.0f).value_or(0.0f);
    }
    return width;
  };
  return metrics;
}

void report_word_failure(std::uint32_t page_number, const std::u32string& text, const PdfiumError& error) {
  std::cerr << "[OCR] テキストオブジェクト作成失敗 (page " << page_number << ", word '" << utf32_to_utf8(text)
            << "'): " << error.message() << "\n";
}

// Adds the page's words; a word that fails is reported and left out.
void add_words(const PdfiumInstance& pdfium, const PdfiumDocument& document, PdfiumPage& page,
               const std::optional<LayerFont>& font, const OcrPageResult& result) {
  const OcrFontMetrics metrics =
      font ? metrics_of(pdfium, *font) : OcrFontMetrics{[](std::u32string_view) { return 0.0f; }};
  for (const OcrPlacedWord& word : ocr_place_words(result, metrics)) {
    auto object = !font      ? PdfiumResult<PdfiumTextObject>(
                                   std::unexpected(PdfiumError::failed("FPDFText_LoadStandardFont")))
                  : font->cut ? pdfium.create_text_object(document, font->handle, word.font_size,
                                                          font->cut->codes_of(word.text))
                              : pdfium.create_text_object(document, font->handle, word.font_size,
                                                          utf32_to_utf8(word.text));
    if (!object) {
      report_word_failure(result.page_number, word.text, object.error());
      continue;
    }
    // Set while the object is still ours: inserting hands it to the page.
    (void)pdfium.set_text_render_mode(*object, kInvisible);
    pdfium.transform_page_object(*object, word.a, word.b, word.c, word.d, word.e, word.f);
    pdfium.insert_page_object(page, std::move(*object));
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_ocr_text_layer(
    PdfiumJobs& pdfium, const JobDocument& document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const std::filesystem::path& font_file) {
  const OcrLayerWriting writing{cut_layer_font(font_file, results), results};
  auto written = pdfium.edit_document(
      document, {DocumentOperationKind::add_text_layer, encode_ocr_layer_writing(writing)},
      [&reporter](std::uint32_t done) { reporter.page_written(done); });
  if (!written) return std::unexpected(job_error_text(written.error(), {}));
  return std::move(written->bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> add_text_layer_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps) {
  std::optional<OcrLayerWriting> writing = decode_ocr_layer_writing(parameters);
  if (!writing) return std::unexpected(std::string("OCR済みPDF保存失敗: a damaged text layer"));
  auto opened = pdfium.open_document_from_memory(document.bytes(), document.password);
  if (!opened) return std::unexpected("PDF読み込みに失敗しました: " + opened.error().message());
  if (steps.counted) steps.counted(pdfium.page_count(*opened));
  const std::optional<LayerFont> font = load_layer_font(pdfium, *opened, std::move(writing->font));

  std::uint32_t done = 0;
  for (const OcrPageResult& result : writing->results) {
    ++done;
    if (result.lines.empty()) {
      if (steps.done) steps.done(done);
      continue;
    }
    auto page = pdfium.load_page(*opened, result.page_number - 1);
    if (!page) {
      return std::unexpected("ページ取得失敗 (page " + std::to_string(result.page_number) +
                             "): " + page.error().message());
    }
    add_words(pdfium, *opened, *page, font, result);
    if (steps.done) steps.done(done);
    // Writes the page's content once, with every word in it.
    pdfium.close_page(std::move(*page));
  }
  auto saved = pdfium.save_document(*opened);
  if (!saved) return std::unexpected("OCR済みPDF保存失敗: " + saved.error().message());
  return std::move(*saved);
}

}  // namespace velno
