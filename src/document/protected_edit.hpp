#pragma once
// Page edits on a document that may be protected: the edit works on the
// unprotected bytes, and a protected document is protected again with the same
// password, so the result agrees with how the document is opened.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace velno {

struct EditableDocument {
  std::vector<std::uint8_t> bytes;          // without protection
  std::optional<std::string> protect_with;  // the password, when the document was protected
};

// Decides from the bytes whether the document is protected. A protected
// document is opened with `password` (untrimmed); without a usable one (also
// for a document protected by an owner password alone, which opens without
// asking): "パスワード付きPDFです。先にパスワードを入力してください。".
// Other errors: "PDFの解析に失敗しました: {e}" and those of decrypt_with_password.
std::expected<EditableDocument, std::string> open_for_page_edit(
    std::vector<std::uint8_t> document, const std::optional<std::string>& password);

// The edited bytes, protected again under EncryptionSettings with the
// document's password when it was protected. Errors: encrypt_with_password's.
std::expected<std::vector<std::uint8_t>, std::string> finish_page_edit(
    const EditableDocument& document, std::vector<std::uint8_t> edited);

}  // namespace velno
