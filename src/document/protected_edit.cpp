#include "document/protected_edit.hpp"

#include "app/blank_text.hpp"
#include "document/pdf_decrypt.hpp"
#include "document/pdf_encrypt.hpp"

namespace velno {

std::expected<EditableDocument, std::string> open_for_page_edit(
    std::vector<std::uint8_t> document, const std::optional<std::string>& password) {
  auto is_protected = pdf_has_encryption(document);
  if (!is_protected) return std::unexpected(is_protected.error());
  if (!*is_protected) return EditableDocument{std::move(document), std::nullopt};
  if (!password || is_blank(*password)) {
    return std::unexpected(
        std::string("パスワード付きPDFです。先にパスワードを入力してください。"));
  }
  auto plain = decrypt_with_password(document, password);
  if (!plain) return std::unexpected(plain.error());
  return EditableDocument{std::move(*plain), password};
}

std::expected<std::vector<std::uint8_t>, std::string> finish_page_edit(
    const EditableDocument& document, std::vector<std::uint8_t> edited) {
  if (!document.protect_with) return edited;
  return encrypt_with_password(edited, std::nullopt, *document.protect_with);
}

}  // namespace velno
