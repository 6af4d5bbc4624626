/*
 * Runs recognition on a copy of the document with its protection taken off, and puts the same
 * protection back on the result only when the original had one. The two run_ocr_job overloads
 * differ only in whether an engine factory reaches run_ocr.
 */
#include "ocr/ocr_job.hpp"

#include <utility>

#include "document_requests/document_operations.hpp"
#include "ocr/pdf_ocr.hpp"

namespace velno {
namespace {

using Result = std::expected<std::vector<std::uint8_t>, Message>;

template <class Recognise>
Result recognised(HelperJobs& jobs, const OcrJob& job, Recognise recognise) {
  auto copy = copy_without_protection(jobs, job.document, job.password);
  if (!copy) return std::unexpected(std::move(copy.error()));
  // An unprotected document is recognised from its own bytes and returned without a restore call.
  if (!copy->was_protected()) return recognise(std::span<const std::uint8_t>(job.document));
  Result result = recognise(std::span<const std::uint8_t>(copy->bytes));
  if (!result) return result;
  // The original bytes and password are passed so the restored protection matches the one removed.
  return restore_protection(jobs, *result, job.document, job.password);
}

}  // namespace

Result run_ocr_job(HelperJobs& jobs, const OcrJob& job, const OcrProgressSink& progress) {
  return recognised(jobs, job, [&](std::span<const std::uint8_t> plain) {
    return run_ocr(jobs, plain, job.options, progress);
  });
}

Result run_ocr_job(HelperJobs& jobs, const OcrJob& job, const OcrProgressSink& progress,
                   const OcrEngineFactory& engines) {
  return recognised(jobs, job, [&](std::span<const std::uint8_t> plain) {
    return run_ocr(jobs, plain, job.options, progress, engines);
  });
}

}  // namespace velno
