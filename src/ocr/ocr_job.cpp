#include "ocr/ocr_job.hpp"

#include "app/blank_text.hpp"
#include "document/pdf_encrypt.hpp"
#include "ocr/pdf_ocr.hpp"

namespace velno {
namespace {

std::expected<std::vector<std::uint8_t>, std::string> protect(
    std::expected<std::vector<std::uint8_t>, std::string> result, const OcrJob& job) {
  if (!result || !job.protect_with) return result;
  return encrypt_with_password(*result, std::nullopt, *job.protect_with);
}

}  // namespace

std::optional<std::string> ocr_protection(bool password_required, const std::optional<std::string>& password) {
  if (!password_required || !password || is_blank(*password)) return std::nullopt;
  return password;
}

std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(const OcrJob& job,
                                                                  const OcrProgressSink& progress) {
  return protect(run_ocr(job.bytes, job.options, progress), job);
}

std::expected<std::vector<std::uint8_t>, std::string> run_ocr_job(const OcrJob& job,
                                                                  const OcrProgressSink& progress,
                                                                  const OcrEngineFactory& engines) {
  return protect(run_ocr(job.bytes, job.options, progress, engines), job);
}

}  // namespace velno
