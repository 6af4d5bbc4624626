#include "document/text_layer_writing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>

#include "document/ocr_layer_content.hpp"
#include "document/page_overlay.hpp"
#include "helper_wire/ocr_layer_wire.hpp"
#include "ocr/ocr_layer_font.hpp"
#include "ocr/ocr_line_layout.hpp"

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

// The layer's font, measured by its own metrics, each character its own code.
LayerFont layer_font(const OcrLayerFont& cut) {
  LayerFont font;
  font.metrics = {[&cut](std::u32string_view text) { return cut.width_of(text); }, cut.measures.ascent,
                  -cut.measures.descent, [&cut](std::u32string_view text) { return cut.bearings_of(text); }};
  font.code = [&cut](char32_t c) { return hex(cut.codes.at(c), 4); };
  font.overlay = OverlayFont{cut.name, cut.font_file, cut.to_unicode, cut.cid_to_gid, cut.advances, cut.measures};
  return font;
}

// Helvetica, named but not embedded, with a code of its own for each of
// `characters` that reads back as that character, also where Helvetica has
// no glyph for it: as wide as PDFium measures Helvetica's glyph, a Japanese
// character an em, any other without a glyph as wide as "?".
std::expected<OcrLayerFont, std::string> helvetica(const PdfiumInstance& pdfium, PdfiumDocument& document,
                                                   const std::set<char32_t>& characters) {
  if (characters.size() > 0xFFFF) {
    return std::unexpected("too many different characters for one font: " + std::to_string(characters.size()));
  }
  auto handle = pdfium.load_standard_font(document, "Helvetica");
  if (!handle) return std::unexpected(handle.error().message());
  OcrLayerFont font;
  font.name = "Helvetica";
  // Helvetica's own measures, its ascent and descent as PDFium has them.
  font.measures = FontMeasures{0.718f, -0.207f, 0.718f, {-0.166f, -0.225f, 1.0f, 0.931f}, 0};
  if (auto reach = pdfium.font_ascent_descent(*handle, 1.0f)) {
    font.measures.ascent = reach->first;
    font.measures.descent = -reach->second;
  }
  font.advances.push_back(0);  // code 0, unused
  std::vector<char32_t> ordered;
  for (const char32_t c : characters) {
    const bool drawn = win_ansi_code(c) != 0;
    const float width = !drawn && is_japanese_character(c)
                            ? 1.0f
                            : pdfium.glyph_width(*handle, drawn ? c : U'?', 1.0f).value_or(0.0f);
    font.codes.emplace(c, static_cast<std::uint32_t>(font.advances.size()));
    font.advances.push_back(width);
    ordered.push_back(c);
  }
  font.left_bearings.assign(font.advances.size(), 0.0f);
  font.right_bearings.assign(font.advances.size(), 0.0f);
  font.to_unicode = to_unicode_cmap(ordered);
  return font;
}

Message failed(std::string_view key, Message reason) {
  return Message(std::string(key)).with_message("detail", std::move(reason));
}

Message overlay_failure_message(const OverlayFailure& failure) {
  switch (failure.stage) {
    case OverlayFailure::Stage::open:
      return failed("rt.pdf_read_failed_detail_alt", failure.reason);
    case OverlayFailure::Stage::page:
      return failed("rt.page_get_failed_page", failure.reason).with_number("page", std::int64_t{failure.page} + 1);
    case OverlayFailure::Stage::save:
      break;
  }
  return failed("rt.ocr_pdf_save_failed_detail", failure.reason);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> add_text_layer_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps) {
  std::optional<OcrLayerWriting> writing = decode_operation<DocumentOperationKind::add_text_layer>(parameters);
  if (!writing) return std::unexpected(failed("rt.ocr_pdf_save_failed_detail", Message::unexpected("a damaged text layer")));
  const std::vector<OcrPageResult>& results = writing->results;
  if (!writing->font) {
    // Helvetica's measures come from PDFium, which needs a document for them.
    auto opened = pdfium.open_document_from_memory(document.bytes(), document.password);
    if (!opened) return std::unexpected(failed("rt.pdf_read_failed_detail_alt", opened.error().reason()));
    auto standard = helvetica(pdfium, *opened, ocr_layer_characters(results));
    if (!standard) return std::unexpected(failed("rt.ocr_pdf_save_failed_detail", Message::unexpected(std::move(standard.error()))));
    writing->font = std::move(*standard);
  }
  const LayerFont font = layer_font(*writing->font);

  // Each page with lines gets its layer; every result counts as done in order.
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
    std::string text = ocr_layer_content(ocr_place_lines(results[result], font.metrics), font_name, font.code);
    done_through(result);
    return text;
  };
  auto written = add_page_overlays(document.bytes(), document.password, font.overlay, pages, content,
                                   OperationSteps{steps.counted, {}});
  if (!written) return std::unexpected(overlay_failure_message(written.error()));
  if (!results.empty()) done_through(results.size() - 1);
  return std::move(*written);
}

}  // namespace velno
