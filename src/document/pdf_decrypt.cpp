#include "document/pdf_decrypt.hpp"

#include "engine/pdfium_instance.hpp"

namespace velno {

std::expected<std::vector<std::uint8_t>, std::string> decrypt_with_password(
    std::span<const std::uint8_t> document, const std::optional<std::string>& password) {
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) return std::unexpected("pdfiumのロードに失敗しました: " + pdfium.error());
  auto saved = pdfium->save_document_without_security(document, password.value_or(std::string()));
  if (saved) return std::move(*saved);
  if (saved.error().kind == PdfiumError::Kind::call_failed) {
    return std::unexpected(std::string("復号PDFの生成に失敗しました"));
  }
  return std::unexpected(std::string("PDFの復号に失敗しました（パスワードが違います）"));
}

}  // namespace velno
