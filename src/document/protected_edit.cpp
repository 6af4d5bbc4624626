#include "document/protected_edit.hpp"

#include <algorithm>
#include <utility>

#include "document/encryption_copy.hpp"
#include "document/page_tree.hpp"
#include "document/qpdf_bytes.hpp"

namespace velno {
namespace {

Message encrypted_failure(Message reason) {
  return Message("rt.encrypted_pdf_failed_detail").with_message("detail", std::move(reason));
}

}  // namespace

struct OriginalProtection {
  // qpdf reads objects from these bytes for as long as the document lives.
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<QPDF> pdf;
};

std::expected<EditableDocument, Message> open_for_page_edit(
    std::vector<std::uint8_t> document, const std::optional<std::string>& password) {
  auto original = std::make_shared<OriginalProtection>();
  original->bytes = std::move(document);
  // Without a password qpdf opens an unprotected document, and a protected
  // one whose user password is empty.
  auto without = load_qpdf(original->bytes);
  // Bytes qpdf cannot read at all hold no protection it could take off: they
  // go on as they are, and the edit says in its own words what is wrong.
  if (!without && !without.error().needs_password) return EditableDocument{std::move(original->bytes), nullptr};
  if (without && !(*without)->isEncrypted()) return EditableDocument{std::move(original->bytes), nullptr};

  const bool usable = password && !password->empty();
  if (usable) {
    if (auto opened = load_qpdf(original->bytes, password)) original->pdf = std::move(*opened);
  }
  // A password given is the one to open with: a wrong one is refused also
  // where the empty user password would open the document, as every other
  // use of the document refuses it.
  if (!usable && without) original->pdf = std::move(*without);
  if (!original->pdf) {
    return std::unexpected(Message(usable ? "rt.decrypt_wrong_password" : "rt.password_first"));
  }
  auto plain = save_qpdf(*original->pdf, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
  if (!plain) return std::unexpected(Message("rt.decrypted_pdf_failed").with_detail(std::move(plain.error())));
  return EditableDocument{std::move(*plain), std::move(original)};
}

bool opens_as_it_is(std::span<const std::uint8_t> document) {
  auto without = load_qpdf(document);
  if (!without) return !without.error().needs_password;
  return !(*without)->isEncrypted();
}

std::optional<std::uint32_t> editable_page_count(std::span<const std::uint8_t> document,
                                                 const std::optional<std::string>& password) {
  std::expected<std::unique_ptr<QPDF>, QpdfLoadError> loaded = std::unexpected(QpdfLoadError{});
  if (password && !password->empty()) loaded = load_qpdf(document, password);
  if (!loaded) loaded = load_qpdf(document);
  if (!loaded) return std::nullopt;
  try {
    auto pages = page_tree_objects(**loaded);
    if (!pages) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::size_t>(pages->size(), UINT32_MAX));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::expected<std::vector<std::uint8_t>, Message> finish_page_edit(
    const EditableDocument& document, std::vector<std::uint8_t> edited) {
  if (!document.protection) return edited;
  auto loaded = load_qpdf(edited);
  if (!loaded) return std::unexpected(encrypted_failure(std::move(loaded.error().reason)));
  // The original's encryption dictionary and key: its passwords, revision,
  // algorithm, permissions and metadata encryption all stay as they were.
  auto saved = save_qpdf(**loaded, [&](QPDFWriter& writer) {
    copy_encryption_as_it_was(writer, *document.protection->pdf);
  });
  if (!saved) return std::unexpected(encrypted_failure(Message::unexpected(std::move(saved.error()))));
  return std::move(*saved);
}

}  // namespace velno
