#pragma once
// Documents that may be protected, as edits and copies take them. An edit
// (rotation, insertion, deletion, a recognition result) works on the
// unprotected bytes and writes its result with the original's protection
// exactly as it was: the same revision and algorithm, owner password,
// permissions and metadata encryption. A copy (extraction, Save As, a merge
// input) is the unprotected bytes alone.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/message.hpp"

namespace velno {

// The original document, opened with its password; its protection is what
// the edited document is written with.
struct OriginalProtection;

struct EditableDocument {
  std::vector<std::uint8_t> bytes;  // without protection
  // Present when the document was protected.
  std::shared_ptr<OriginalProtection> protection;
};

// Decides from the bytes whether the document is protected. A protected
// document is opened with `password` (untrimmed) when one is given (any text
// but the empty one), else with the empty user password, as a document
// protected by an owner password alone opens; a password given that does not
// open it is refused, also where the empty one would. Bytes
// that cannot be read as a PDF at all come back as they are, unprotected, for
// the edit to refuse in its own words.
// Errors, for a protected document that opens with neither password:
// rt.password_first without a usable password, rt.decrypt_wrong_password
// with one; rt.decrypted_pdf_failed.
std::expected<EditableDocument, Message> open_for_page_edit(
    std::vector<std::uint8_t> document, const std::optional<std::string>& password);

// How many pages the document's page tree has, the document opened as
// open_for_page_edit opens it (without decrypting it whole); none when it
// cannot be read. Quick: for a document operation's time limit, before the
// operation itself opens the document.
std::optional<std::uint32_t> editable_page_count(std::span<const std::uint8_t> document,
                                                 const std::optional<std::string>& password);

// Whether open_for_page_edit would give the bytes back as they are: they
// carry no protection, or qpdf cannot read them at all. Such bytes are edited
// as they are, without a copy.
bool opens_as_it_is(std::span<const std::uint8_t> document);

// The edited bytes, written with the original's protection when it had one.
// Error: rt.encrypted_pdf_failed_detail.
std::expected<std::vector<std::uint8_t>, Message> finish_page_edit(
    const EditableDocument& document, std::vector<std::uint8_t> edited);

}  // namespace velno
