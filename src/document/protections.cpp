/*
 * The protection operations: removing protection, protecting with a new password, writing again
 * with the same password, and restoring an original's protection onto edited bytes. Each one calls
 * count_pages first and then does its work with qpdf, through PlainDocument or the pdf_encrypt
 * functions. Each returns an OperationOutcome whose last member lists the input the result came
 * from, as bytes and password, except when an unprotected document is left as it is.
 */
#include "document/protections.hpp"

#include <utility>

#include "document/page_lists.hpp"
#include "document/pdf_encrypt.hpp"

namespace velno {

std::expected<OperationOutcome, Message> run_unprotect(const JobDocument& document, const OperationSteps& steps) {
  // count_pages runs before any decryption, with the password the job came with.
  count_pages(document.bytes(), document.password, steps);
  auto plain = PlainDocument::of(document);
  if (!plain) return std::unexpected(std::move(plain.error()));
  if (!plain->was_protected()) {
    // Its own copy, once it is known to be one: what qpdf cannot read as a PDF is refused.
    if (auto pages = document_page_numbers(document.bytes()); !pages) {
      return std::unexpected(
          Message("rt.pdf_parse_failed_detail").with_message("detail", std::move(pages.error().reason)));
    }
    // An unprotected document produces no new bytes, but only after qpdf has shown it can parse
    // it.
    return OperationOutcome{{}, 0, std::nullopt, {}};
  }
  const std::span<const std::uint8_t> bytes = plain->bytes();
  // The result is the decrypted copy with no password, and the protected original with its
  // password is listed as the input.
  return OperationOutcome{{bytes.begin(), bytes.end()}, 0, std::nullopt, {{document.bytes(), document.password}}};
}

std::expected<OperationOutcome, Message> run_protect(const JobDocument& document,
                                                         const DocumentOperation& operation,
                                                         const OperationSteps& steps) {
  const std::optional<PasswordRequest> new_password =
      decode_operation<DocumentOperationKind::protect>(operation.parameters);
  // A request that decodes but holds no password is refused in the same way as one that does not
  // decode at all.
  if (!new_password || !*new_password) return damaged_request("password save");
  count_pages(document.bytes(), document.password, steps);
  auto written = encrypt_with_password(document.bytes(), document.password, **new_password);
  if (!written) return std::unexpected(std::move(written.error()));
  return OperationOutcome{std::move(*written), 0, *new_password, {{document.bytes(), document.password}}};
}

std::expected<OperationOutcome, Message> run_protect_again(const JobDocument& document,
                                                               const OperationSteps& steps) {
  // A missing password becomes the empty string, and the outcome then reports that empty password
  // as the document's.
  const std::string password = document.password.value_or(std::string());
  count_pages(document.bytes(), document.password, steps);
  auto written = save_with_same_password(document.bytes(), password);
  if (!written) return std::unexpected(std::move(written.error()));
  return OperationOutcome{std::move(*written), 0, password, {{document.bytes(), document.password}}};
}

std::expected<OperationOutcome, Message> run_restore_protection(const JobDocument& document,
                                                                    const DocumentOperation& operation,
                                                                    const OperationSteps& steps) {
  const std::optional<PasswordRequest> password =
      decode_operation<DocumentOperationKind::restore_protection>(operation.parameters);
  // Exactly one input, the protected original, must come with the request; its password is the
  // decoded one.
  if (!password || operation.inputs.size() != 1) return damaged_request("protection");
  const JobDocument original{operation.inputs.front(), *password};
  // The current document is the unprotected edit, so its pages are counted with no password.
  count_pages(document.bytes(), std::nullopt, steps);
  auto plain = PlainDocument::of(original);
  if (!plain) return std::unexpected(std::move(plain.error()));
  // The original is opened only for its protection, which is then applied to a copy of the current
  // bytes.
  auto written = plain->protect_again({document.bytes().begin(), document.bytes().end()});
  if (!written) return std::unexpected(std::move(written.error()));
  return OperationOutcome{std::move(*written), 0, *password, {{document.bytes(), std::nullopt}}};
}

}  // namespace velno
