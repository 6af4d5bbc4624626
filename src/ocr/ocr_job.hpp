#pragma once
// The recognition job as the program and velno-doc run it: run_ocr on the
// document without its protection, the result written with the protection
// the document had, exactly as it was.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "document/protected_edit.hpp"
#include "engine/pdfium_jobs.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/ocr_options.hpp"
#include "ocr/ocr_progress.hpp"

namespace velno {

struct OcrJob {
  EditableDocument document;  // open_for_page_edit's
  OcrOptions options;
};

// Errors: run_ocr's (ALL_HAVE_TEXT_MARKER included), finish_page_edit's.
// Its pages are drawn by `pdfium` (the page helpers in the program).
std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(PdfiumJobs& pdfium, const OcrJob& job,
                                                                  const OcrProgressSink& progress);
std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(PdfiumJobs& pdfium, const OcrJob& job,
                                                                  const OcrProgressSink& progress,
                                                                  const OcrEngineFactory& engines);

}  // namespace velno
