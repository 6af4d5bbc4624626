#include "document/pdf_encrypt.hpp"

#include <qpdf/QUtil.hh>

#include <string>
#include <utility>

#include "base/text_encoding.hpp"
#include "document/encryption_copy.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

Message failed(std::string_view key, Message reason) {
  return Message(std::string(key)).with_message("detail", std::move(reason));
}

// Revision 4 derives the key from the password in PDFDocEncoding, and readers
// that follow the standard convert what the user types that way. PDFium, which
// shows our documents, tries the typed text as UTF-8 and as Latin-1 only, so
// PDFDocEncoding is used where it agrees with Latin-1 for every character;
// any other password keeps its UTF-8 bytes, which qpdf and PDFium both try.
std::string revision4_password_bytes(const std::string& password) {
  std::string pdf_doc;
  if (!QUtil::utf8_to_pdf_doc(password, pdf_doc)) return password;
  const std::u16string units = utf8_to_utf16(password);
  if (units.size() != pdf_doc.size()) return password;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] != static_cast<unsigned char>(pdf_doc[i])) return password;
  }
  return pdf_doc;
}

void apply_settings(QPDFWriter& writer, const std::string& password) {
  using S = EncryptionSettings;
  static_assert(S::revision == 4 && S::version == 4 && S::key_length_bits == 128 &&
                S::crypt_method == "AESV2" && S::permissions == 0x0F3C);
  // qpdf's revision-4 writer with AES is exactly these settings: V 4, R 4,
  // Length 128, one crypt filter StdCF with AESV2 for strings and streams.
  writer.setR4EncryptionParametersInsecure(password.c_str(), password.c_str(),
                                           /*accessibility*/ true, /*extract*/ true,
                                           /*assemble*/ true, /*annotate and form*/ true,
                                           /*form filling*/ true, /*modify other*/ true,
                                           qpdf_r3p_full, S::encrypt_metadata, /*use_aes*/ true);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> encrypt_with_password(
    std::span<const std::uint8_t> document, const std::optional<std::string>& current_password,
    const std::string& new_password) {
  if (new_password.empty()) return std::unexpected(Message("rt.password_empty"));
  auto loaded = load_qpdf(document);
  if (!loaded && !loaded.error().needs_password) {
    return std::unexpected(failed("rt.pdf_parse_failed_detail", std::move(loaded.error().reason)));
  }
  if (!loaded || (*loaded)->isEncrypted()) {
    if (!current_password) {
      return std::unexpected(Message("rt.current_password_required"));
    }
    loaded = load_qpdf(document, current_password);
    if (!loaded) return std::unexpected(failed("rt.decrypt_failed_detail", std::move(loaded.error().reason)));
  }
  if (new_password.find('\0') != std::string::npos) {
    return std::unexpected(failed("rt.encryption_settings_failed_detail",
                                  Message("detail.password_wrong")
                                      .with_detail("the password contains the character U+0000")));
  }
  const std::string password = revision4_password_bytes(new_password);
  std::optional<Message> settings_failure;
  auto saved = save_qpdf(**loaded, [&](QPDFWriter& writer) {
    try {
      apply_settings(writer, password);
    } catch (const std::exception& failure) {
      settings_failure = qpdf_failure_reason(failure);
      throw;
    }
  });
  if (settings_failure)
    return std::unexpected(failed("rt.encryption_settings_failed_detail", std::move(*settings_failure)));
  if (!saved) return std::unexpected(failed("rt.encrypted_pdf_failed_detail", Message::unexpected(std::move(saved.error()))));
  return std::move(*saved);
}

std::expected<std::vector<std::uint8_t>, Message> save_with_same_password(
    std::span<const std::uint8_t> document, const std::string& password) {
  if (password.empty()) return std::unexpected(Message("rt.password_empty"));
  auto loaded = load_qpdf(document);
  if (!loaded && !loaded.error().needs_password) {
    return std::unexpected(failed("rt.pdf_parse_failed_detail", std::move(loaded.error().reason)));
  }
  if (loaded && !(*loaded)->isEncrypted()) return encrypt_with_password(document, std::nullopt, password);
  // Opened with the password shown, not with the empty one that may open it too.
  loaded = load_qpdf(document, password);
  if (!loaded) return std::unexpected(failed("rt.decrypt_failed_detail", std::move(loaded.error().reason)));
  // Written with the protection it was opened with.
  QPDF& opened = **loaded;
  auto saved = save_qpdf(opened, [&](QPDFWriter& writer) { copy_encryption_as_it_was(writer, opened); });
  if (!saved) return std::unexpected(failed("rt.encrypted_pdf_failed_detail", Message::unexpected(std::move(saved.error()))));
  return std::move(*saved);
}

}  // namespace velno
