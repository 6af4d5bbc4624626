#pragma once
// The recognition job: every page without text is rendered, prepared and
// recognised, one page at a time, and the words are written back into the
// document as an invisible text layer.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/pdfium_instance.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/ocr_options.hpp"
#include "ocr/ocr_progress.hpp"

namespace velno {

// One page as the recogniser gets it.
struct OcrPageImage {
  std::optional<std::vector<std::uint8_t>> pixels;  // BGRA; absent when the page has text
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t page_number = 1;
  float page_width_pt = 0;
  float page_height_pt = 0;
  double deskew_degrees = 0;  // the turn skew correction gave the pixels
};

// Page `page_number` (1-based): without pixels when text is found anywhere on
// the page's area from 0, 0 to its width and height; else rendered at 200 dpi
// (form fields only as far as their appearances go) and prepared as
// `options` ask. Errors: "ページ取得に失敗しました (page {p}): {e}",
// "ページのレンダリングに失敗しました (page {p}): {e}".
std::expected<OcrPageImage, std::string> prepare_ocr_page(const PdfiumInstance& pdfium,
                                                          const PdfiumDocument& document,
                                                          std::uint32_t page_number,
                                                          const OcrOptions& options);

// The document (already free of any password) with a text layer on every page
// that had no text. The engine is made only when the first such page is
// reached; the PDFium instance is held until the last page is recognised and
// taken again for the text layer. Ends with ALL_HAVE_TEXT_MARKER when every
// page has text. Errors: the PDFium loader's text, "PDF読み込みに失敗しました: {e}",
// "PDFにページがありません。", prepare_ocr_page's, the engine's, kOcrNothingRecognised,
// write_ocr_text_layer's.
std::expected<std::vector<std::uint8_t>, std::string> run_ocr(std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress,
                                                              const OcrEngineFactory& engines);
// The same with Tesseract.
std::expected<std::vector<std::uint8_t>, std::string> run_ocr(std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress);

}  // namespace velno
