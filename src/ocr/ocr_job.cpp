#include "ocr/ocr_job.hpp"

#include "ocr/pdf_ocr.hpp"

namespace velno {
namespace {

std::expected<std::vector<std::uint8_t>, std::string> protect(
    std::expected<std::vector<std::uint8_t>, std::string> result, const OcrJob& job) {
  if (!result) return result;
  return finish_page_edit(job.document, std::move(*result));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(PdfiumJobs& pdfium, const OcrJob& job,
                                                                  const OcrProgressSink& progress) {
  return protect(run_ocr(pdfium, job.document.bytes, job.options, progress), job);
}

std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(PdfiumJobs& pdfium, const OcrJob& job,
                                                                  const OcrProgressSink& progress,
                                                                  const OcrEngineFactory& engines) {
  return protect(run_ocr(pdfium, job.document.bytes, job.options, progress, engines), job);
}

}  // namespace velno
