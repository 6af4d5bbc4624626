#pragma once
// The recognition job: every page without text is rendered (through
// HelperJobs, so in the program by the page helpers, under their limits),
// prepared and recognised, one page at a time, and the words are written back
// into the document as an invisible text layer.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "helper_client/helper_jobs.hpp"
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
  float page_width_pt = 0;   // as shown
  float page_height_pt = 0;
  double deskew_degrees = 0;  // the turn skew correction gave the pixels
  std::uint32_t quarter_turns = 0;  // how the page is shown, as OcrPageResult says
  float box_left = 0;
  float box_bottom = 0;
};

// Page `page_number` (1-based): without pixels when text is found anywhere on
// the page as shown (its box, whatever its rotation); else rendered as shown
// at 200 dpi
// (form fields only as far as their appearances go) into `buffer` and
// prepared as `options` ask. Errors: rt.pdf_read_failed_detail_alt,
// rt.page_get_failed_page, rt.page_render_failed_page, the PDFium loader's
// text, and the page helper's stops (time, memory, crash).
std::expected<OcrPageImage, Message> prepare_ocr_page(HelperJobs& jobs, const JobDocument& document,
                                                          std::uint32_t page_number, const OcrOptions& options,
                                                          RenderBuffer& buffer);

// The document (already free of any password) with a text layer on every page
// that had no text. Each page is a call of its own to `jobs`, which holds
// nothing between them; the engine is made only when the first page without
// text is reached. Ends with the message ALL_HAVE_TEXT_MARKER when every
// page has text. Errors: prepare_ocr_page's, rt.pdf_no_pages, the engine's,
// rt.ocr_no_text, write_ocr_text_layer's.
std::expected<std::vector<std::uint8_t>, Message> run_ocr(HelperJobs& jobs,
                                                              std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress,
                                                              const OcrEngineFactory& engines);
// The same with Tesseract.
std::expected<std::vector<std::uint8_t>, Message> run_ocr(HelperJobs& jobs,
                                                              std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress);

}  // namespace velno
