#pragma once
// The invisible text layer: every recognised word written as text in render
// mode 3 (selectable and searchable, never painted), laid out as
// ocr_line_layout.hpp says, in IPA Gothic cut down to the characters the
// document's layer uses, one cut per document. The font is cut in the
// caller's process; the words are added by PDFium in a page helper (a
// document operation of PdfiumJobs).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/pdfium_instance.hpp"
#include "engine/pdfium_jobs.hpp"
#include "ocr/ocr_progress.hpp"
#include "ocr/ocr_word.hpp"

namespace velno {

// The font of the text layer, embedded; "Helvetica" when it cannot be read,
// cut down or loaded.
inline constexpr const char* kOcrFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The document (free of any password) with every result's words added and
// saved, reporting each result through `reporter`. A word that cannot be
// added is left out with one "[OCR] " line on standard error. Errors: the
// PDFium loader's text, "PDF読み込みに失敗しました: {e}", "ページ取得失敗 (page {n}): {e}",
// "OCR済みPDF保存失敗: {e}", and the page helper's texts when it stopped the
// writing (time, memory, crash).
std::expected<std::vector<std::uint8_t>, std::string> write_ocr_text_layer(
    PdfiumJobs& pdfium, const JobDocument& document, const std::vector<OcrPageResult>& results,
    const OcrProgressReporter& reporter, const std::filesystem::path& font_file = kOcrFontFile);

// The writing itself, where PDFium runs (the page helper's add_text_layer
// operation): `parameters` as write_ocr_text_layer writes them. Reports the
// page count, and each result written.
std::expected<std::vector<std::uint8_t>, std::string> add_text_layer_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document,
    std::span<const std::uint8_t> parameters, const OperationSteps& steps);

}  // namespace velno
