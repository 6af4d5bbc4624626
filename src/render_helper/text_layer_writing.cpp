#include "render_helper/text_layer_writing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <tuple>

#include "ocr/ocr_layer_font.hpp"
#include "ocr/ocr_layer_wire.hpp"
#include "ocr/ocr_line_layout.hpp"
#include "render_helper/ocr_layer_content.hpp"
#include "render_helper/page_overlay.hpp"

namespace velno {
namespace {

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

std::string hex(std::uint32_t value, int digits) {
  char text[9];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// The font the layer is written in: how the layout measures it, how a
// character is written in it, and what goes into the document.
struct LayerFont {
  OcrFontMetrics metrics;
  OcrCharacterCode code;
  OverlayFont overlay;
};

// The cut font, measured by its own metrics, each character its own code.
LayerFont cut_font(const OcrLayerFont& cut) {
  LayerFont font;
  font.metrics = {[&cut](std::u32string_view text) { return cut.width_of(text); }, cut.measures.ascent,
                  -cut.measures.descent, [&cut](std::u32string_view text) { return cut.bearings_of(text); }};
  font.code = [&cut](char32_t c) { return hex(cut.codes.at(c), 4); };
  font.overlay = EmbeddedCidFont{cut.name, cut.font_file, cut.to_unicode, cut.cid_to_gid, cut.advances, cut.measures};
  return font;
}

// Helvetica, as PDFium measures it; a character it has no code for is
// written as "?".
std::expected<LayerFont, std::string> helvetica(const PdfiumInstance& pdfium, PdfiumDocument& document) {
  auto handle = pdfium.load_standard_font(document, "Helvetica");
  if (!handle) return std::unexpected(handle.error().message());
  LayerFont font;
  if (auto reach = pdfium.font_ascent_descent(*handle, 1.0f)) {
    std::tie(font.metrics.ascent, font.metrics.descent) = *reach;
  }
  font.metrics.width = [&pdfium, handle = *handle](std::u32string_view text) {
    float width = 0;
    for (const char32_t c : text) {
      const std::uint32_t code = win_ansi_code(c);
      width += pdfium.glyph_width(handle, code != 0 ? code : '?', 1.0f).value_or(0.0f);
    }
    return width;
  };
  font.code = [](char32_t c) {
    const std::uint32_t code = win_ansi_code(c);
    return hex(code != 0 ? code : '?', 2);
  };
  font.overlay = StandardFont{"Helvetica"};
  return font;
}

std::string overlay_failure_text(const OverlayFailure& failure) {
  switch (failure.stage) {
    case OverlayFailure::Stage::open:
      return "PDF読み込みに失敗しました: " + failure.message;
    case OverlayFailure::Stage::page:
      return std::to_string(failure.page + 1) + "ページ目の取得に失敗しました: " + failure.message;
    case OverlayFailure::Stage::save:
      break;
  }
  return "OCR済みPDF保存失敗: " + failure.message;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> add_text_layer_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps) {
  std::optional<OcrLayerWriting> writing = decode_ocr_layer_writing(parameters);
  if (!writing) return std::unexpected(std::string("OCR済みPDF保存失敗: a damaged text layer"));
  // Helvetica's measures come from PDFium, which needs a document for them.
  std::optional<PdfiumDocument> measured;
  std::optional<LayerFont> font;
  if (writing->font) {
    font = cut_font(*writing->font);
  } else {
    auto opened = pdfium.open_document_from_memory(document.bytes(), document.password);
    if (!opened) return std::unexpected("PDF読み込みに失敗しました: " + opened.error().message());
    measured = std::move(*opened);
    auto standard = helvetica(pdfium, *measured);
    if (!standard) return std::unexpected("OCR済みPDF保存失敗: " + standard.error());
    font = std::move(*standard);
  }

  // Each page with lines gets its layer; every result counts as done in order.
  const std::vector<OcrPageResult>& results = writing->results;
  std::vector<std::uint32_t> pages;
  std::vector<std::size_t> result_of_page;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].lines.empty()) continue;
    pages.push_back(results[i].page_number - 1);
    result_of_page.push_back(i);
  }
  std::uint32_t reported = 0;
  const auto done_through = [&](std::size_t result) {
    while (steps.done && reported <= result) steps.done(++reported);
  };
  std::size_t next_page = 0;
  const OverlayContent content = [&](std::uint32_t, std::string_view font_name) {
    const std::size_t result = result_of_page[next_page++];
    std::string text = ocr_layer_content(ocr_place_lines(results[result], font->metrics), font_name, font->code);
    done_through(result);
    return text;
  };
  auto written = add_page_overlays(document.bytes(), document.password, font->overlay, pages, content,
                                   OperationSteps{steps.counted, {}});
  if (!written) return std::unexpected(overlay_failure_text(written.error()));
  if (!results.empty()) done_through(results.size() - 1);
  return std::move(*written);
}

}  // namespace velno
