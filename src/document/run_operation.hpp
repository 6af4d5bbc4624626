#pragma once
// The document operations where they run: in the page helper for the
// program, and in the command-line harnesses with --in-process. Each runs on
// a thread with a large stack, and what it makes is read back (reopened,
// every page's content decoded) before it is given out.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/protected_edit.hpp"
#include "document/read_back.hpp"
#include "helper_client/helper_jobs.hpp"
#include "helper_wire/helper_channel.hpp"

namespace velno {

// What an operation made, and how it is read back: the password the new
// document opens with, and the documents it was made from (alive as long as
// the operation's documents are).
struct OperationOutcome {
  std::vector<std::uint8_t> bytes;
  std::uint32_t page = 0;  // EditedDocument::page
  std::optional<std::string> password;
  std::vector<ReadBackSource> sources;
};

// The document an operation works on, without its protection: the bytes as
// they came when they carry none, else the copy open_for_page_edit makes
// with the document's password, whose protection an edit's result gets back.
class PlainDocument {
 public:
  // Errors: open_for_page_edit's.
  static std::expected<PlainDocument, Message> of(const JobDocument& document);
  std::span<const std::uint8_t> bytes() const { return editable_ ? std::span<const std::uint8_t>(editable_->bytes) : own_; }
  bool was_protected() const { return editable_ && editable_->protection; }
  // The edited bytes with the protection the document had. Errors: finish_page_edit's.
  std::expected<std::vector<std::uint8_t>, Message> protect_again(std::vector<std::uint8_t> edited) const;

 private:
  std::span<const std::uint8_t> own_;
  std::optional<EditableDocument> editable_;
};

// What an operation says of a request it cannot read (its values or its
// further documents): rt.pdf_parse_failed_detail, with "a damaged {what}"
// for standard error.
std::unexpected<Message> damaged_request(std::string_view what);

// Tells the program the pages of `bytes` and `more` besides (the pages of the
// operation's other documents), for its time limit; the pages of `bytes`.
std::uint32_t count_pages(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
                          const OperationSteps& steps, std::uint32_t more = 0);

// Does `operation` on `document` (and its further documents) with a thread
// of `stack_bytes` and gives the new document, read back. Errors: the
// operation's own, check_reads_back's, and "cannot start a thread: {e}".
std::expected<EditedDocument, Message> run_document_operation(const JobDocument& document,
                                                                  const DocumentOperation& operation,
                                                                  const OperationSteps& steps,
                                                                  std::uint64_t stack_bytes = kOperationStack);

}  // namespace velno
