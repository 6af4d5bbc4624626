#pragma once
// The recognition job as the program and velno-doc run it: run_ocr on the
// document without its protection, the result written with the protection
// the document had, exactly as it was. Both steps are page helper calls.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "helper_client/helper_jobs.hpp"
#include "ocr/ocr_engine.hpp"
#include "ocr/ocr_options.hpp"
#include "ocr/ocr_progress.hpp"

namespace velno {

struct OcrJob {
  std::vector<std::uint8_t> document;  // as it is, protected or not
  // What opens a protected document, as open_for_page_edit takes it.
  std::optional<std::string> password;
  OcrOptions options;
};

// Errors: copy_without_protection's, run_ocr's (the message ALL_HAVE_TEXT_MARKER
// included), restore_protection's. Its pages are drawn by `jobs` (the page
// helpers in the program), which also takes the protection off and puts it back.
std::expected<std::vector<std::uint8_t>, Message> run_ocr_job(HelperJobs& jobs, const OcrJob& job,
                                                                  const OcrProgressSink& progress);
std::expected<std::vector<std::uint8_t>, Message> run_ocr_job(HelperJobs& jobs, const OcrJob& job,
                                                                  const OcrProgressSink& progress,
                                                                  const OcrEngineFactory& engines);

}  // namespace velno
