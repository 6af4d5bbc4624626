#pragma once
// Protecting a document with a new password, or again with the protection it
// has, through qpdf.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"

namespace velno {

// The fixed parameters of every protection the program writes: the standard
// security handler, revision 4, AES-128 for strings, streams and metadata,
// every permission granted, and the new password as both owner and user
// password.
struct EncryptionSettings {
  static constexpr std::string_view filter = "Standard";
  static constexpr int version = 4;   // V
  static constexpr int revision = 4;  // R
  static constexpr int key_length_bits = 128;
  static constexpr std::string_view crypt_filter = "StdCF";  // for StmF and StrF
  static constexpr std::string_view crypt_method = "AESV2";
  static constexpr bool encrypt_metadata = true;
  // Print, modify, copy and extract, annotate, fill forms, extract for
  // accessibility, assemble, print in high quality (bits 3-6 and 9-12).
  static constexpr std::uint32_t permissions = 0x0F3C;
  // P as written: the permissions with every reserved bit set, bits 1-2 clear.
  static constexpr std::int32_t written_permissions =
      static_cast<std::int32_t>(permissions | 0xFFFFF0C0u);
};
static_assert(EncryptionSettings::written_permissions == -4);

// Protects `document` with `new_password` (untrimmed) under EncryptionSettings,
// replacing whatever protection it had. A protected input is first opened with
// `current_password` (tried in the encodings other programs may have used).
// The new password is written in PDFDocEncoding, as the standard asks for
// revision 4, when every character has the same code there as in Latin-1 (the
// encodings PDFium tries), else as its UTF-8 bytes.
// Errors, checked in this order: rt.password_empty, rt.pdf_parse_failed_detail,
// rt.current_password_required, rt.decrypt_failed_detail,
// rt.encryption_settings_failed_detail, rt.encrypted_pdf_failed_detail.
std::expected<std::vector<std::uint8_t>, Message> encrypt_with_password(
    std::span<const std::uint8_t> document, const std::optional<std::string>& current_password,
    const std::string& new_password);

// "Save with Same Password": a protected document written again with the
// protection it has (revision, algorithm, owner password, permissions), once
// `password` (untrimmed, the user or the owner password) opens it; a document
// without protection is protected with `password` as encrypt_with_password does.
// Errors: rt.password_empty, rt.pdf_parse_failed_detail,
// rt.decrypt_failed_detail, rt.encrypted_pdf_failed_detail, and
// encrypt_with_password's.
std::expected<std::vector<std::uint8_t>, Message> save_with_same_password(
    std::span<const std::uint8_t> document, const std::string& password);

}  // namespace velno
