/*
 * Removes protection by PDFium in two halves: decrypt_with_password seals the bytes with the
 * password for the page helper's remove_protection operation, and remove_protection_in_document is
 * that operation's body.
 */
#include "document/pdf_decrypt.hpp"

namespace velno {

std::expected<std::vector<std::uint8_t>, std::string> decrypt_with_password(
    PdfiumJobs& pdfium, std::span<const std::uint8_t> document,
    const std::optional<std::string>& password) {
  // An absent password is sealed as the empty one.
  auto sealed = seal_job_document(document, password.value_or(std::string()));
  if (!sealed) return std::unexpected(std::string("復号PDFの生成に失敗しました"));
  auto plain = pdfium.edit_document(*sealed, {DocumentOperationKind::remove_protection, {}});
  if (!plain)
    return std::unexpected(
        job_error_text(plain.error(), {"pdfiumのロードに失敗しました: ", "", "", ""}));
  return std::move(plain->bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> remove_protection_in_document(
    const PdfiumInstance& pdfium, const JobDocument& document) {
  auto saved = pdfium.save_document_without_security(document.bytes(),
                                                     document.password.value_or(std::string()));
  if (saved) return std::move(*saved);
  // Only a failed PDFium call means the copy could not be made; every other failure, opening
  // included, is reported as a wrong password.
  if (saved.error().kind == PdfiumError::Kind::call_failed) {
    return std::unexpected(std::string("復号PDFの生成に失敗しました"));
  }
  return std::unexpected(std::string("PDFの復号に失敗しました（パスワードが違います）"));
}

}  // namespace velno
