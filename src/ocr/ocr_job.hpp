#pragma once
// The recognition job as the program and velno-doc run it: run_ocr on the
// unprotected document, then, for a document that needs a password, the
// result protected again with that password, so that the document held
// afterwards still agrees with the password it needs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ocr/ocr_engine.hpp"
#include "ocr/ocr_options.hpp"
#include "ocr/ocr_progress.hpp"

namespace velno {

struct OcrJob {
  std::vector<std::uint8_t> bytes;  // the document, free of any password
  OcrOptions options;
  // The password to protect the result with; absent for an unprotected document.
  std::optional<std::string> protect_with;
};

// The protection for a document: its cached password when it needs one and
// the password is not blank.
std::optional<std::string> ocr_protection(bool password_required, const std::optional<std::string>& password);

// Errors: run_ocr's (ALL_HAVE_TEXT_MARKER included), encrypt_with_password's.
std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(const OcrJob& job,
                                                                  const OcrProgressSink& progress);
std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(const OcrJob& job,
                                                                  const OcrProgressSink& progress,
                                                                  const OcrEngineFactory& engines);

}  // namespace velno
