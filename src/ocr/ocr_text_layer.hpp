#pragma once
// The invisible text layer: every recognised word written as text in render
// mode 3 (selectable and searchable, never painted), laid out as
// ocr_line_layout.hpp says, in IPA Gothic cut down to the characters the
// document's layer uses, one cut per document.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/pdfium_instance.hpp"
#include "ocr/ocr_progress.hpp"
#include "ocr/ocr_word.hpp"

namespace velno {

// The font of the text layer, embedded; "Helvetica" when it cannot be read,
// cut down or loaded.
inline constexpr const char* kOcrFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The document with every result's words added and saved, reporting each
// result through `reporter`. A word that cannot be added is left out with one
// "[OCR] " line on standard error. Errors: "PDF読み込みに失敗しました: {e}",
// "ページ取得失敗 (page {n}): {e}", "OCR済みPDF保存失敗: {e}".
std::expected<std::vector<std::uint8_t>, std::string> write_ocr_text_layer(
    const PdfiumInstance& pdfium, std::span<const std::uint8_t> document,
    const std::vector<OcrPageResult>& results, const OcrProgressReporter& reporter,
    const std::filesystem::path& font_file = kOcrFontFile);
// The same with a PDFium instance of its own; its loader's text is an error too.
std::expected<std::vector<std::uint8_t>, std::string> write_ocr_text_layer(
    std::span<const std::uint8_t> document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const std::filesystem::path& font_file = kOcrFontFile);

}  // namespace velno
