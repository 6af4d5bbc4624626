/*
 * Runs the page-changing operations of a job: extraction, deletion and insertion. Each decodes its
 * parameters, reports page counts through count_pages, opens the document unprotected with
 * PlainDocument::of, edits those plain bytes, and builds an OperationOutcome listing the sources
 * to read back. Deletion and insertion write their result protected again and reopen it with the
 * original password, while extraction returns an unprotected copy that opens at page 0.
 */
#include "document/page_edits.hpp"

#include <algorithm>
#include <utility>

#include "document/page_lists.hpp"
#include "document/pdf_delete.hpp"
#include "document/pdf_extract.hpp"
#include "document/pdf_insert.hpp"
#include "document/protected_edit.hpp"
#include "i18n/i18n.hpp"

namespace velno {
namespace {

// An edit's new bytes with the protection the document had, to be read back
// with its password.
std::expected<OperationOutcome, Message> protected_again(const PlainDocument& plain, std::vector<std::uint8_t> edited,
                                                             std::uint32_t page, std::vector<ReadBackSource> sources,
                                                             const std::optional<std::string>& password) {
  // A failure of the protection step is passed on with its own message; on success the outcome
  // carries the edit's current page, the password to reopen it and the read-back sources.
  auto written = plain.protect_again(std::move(edited));
  if (!written) return std::unexpected(std::move(written.error()));
  return OperationOutcome{std::move(*written), page, password, std::move(sources)};
}

}  // namespace

std::expected<OperationOutcome, Message> run_extraction(const JobDocument& document,
                                                              std::span<const std::uint8_t> parameters,
                                                              const OperationSteps& steps) {
  const std::optional<ChosenPages> chosen = decode_operation<DocumentOperationKind::extract_pages>(parameters);
  if (!chosen) return damaged_request("extraction");
  // The count also bounds the "all" span and the page list built from several spans below.
  const std::uint32_t pages = count_pages(document.bytes(), document.password, steps);
  auto plain = PlainDocument::of(document);
  if (!plain) return std::unexpected(std::move(plain.error()));
  // A range is checked against the page count before any page is listed.
  auto extracted = chosen->all                 ? extract_pages(plain->bytes(), PageSpan{1, std::max(pages, 1u)})
                   : chosen->spans.size() == 1 ? extract_pages(plain->bytes(), chosen->spans.front())
                                               : extract_pages(plain->bytes(), pages_in_spans(chosen->spans, pages));
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  // A copy: without protection.
  return OperationOutcome{std::move(*extracted), 0, std::nullopt, {{document.bytes(), document.password}}};
}

std::expected<OperationOutcome, Message> run_deletion(const JobDocument& document,
                                                             std::span<const std::uint8_t> parameters,
                                                             const OperationSteps& steps) {
  const std::optional<DeletionRequest> request = decode_operation<DocumentOperationKind::delete_pages>(parameters);
  if (!request) return damaged_request("deletion");
  // The count itself is not used here; the call only reports progress, and deletion works from the
  // request's current page and mode.
  count_pages(document.bytes(), document.password, steps);
  auto plain = PlainDocument::of(document);
  if (!plain) return std::unexpected(std::move(plain.error()));
  auto deleted = delete_pages_by_mode(plain->bytes(), request->current_page, request->mode);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // The original bytes and password stay the source to read the result back from.
  return protected_again(*plain, std::move(deleted->bytes), deleted->current_page,
                         {{document.bytes(), document.password}}, document.password);
}

std::expected<OperationOutcome, Message> run_insertion(const JobDocument& document,
                                                       const DocumentOperation& operation,
                                                       const OperationSteps& steps) {
  const std::optional<InsertionRequest> request =
      decode_operation<DocumentOperationKind::insert_pages>(operation.parameters);
  // Exactly one further input, the file to insert, is accepted; anything else is reported as a
  // damaged insertion.
  if (!request || operation.inputs.size() != 1) {
    return std::unexpected(
        Message("rt.pdf_parse_failed_detail").with_message("detail", Message::unexpected("a damaged insertion")));
  }
  const std::span<const std::uint8_t> inserted = operation.inputs.front()->bytes();
  // The inserted file is counted without a password, and a count that gives no value becomes 0.
  count_pages(document.bytes(), document.password, steps, editable_page_count(inserted, std::nullopt).value_or(0));
  auto plain = PlainDocument::of(document);
  if (!plain) return std::unexpected(std::move(plain.error()));
  // The page numbers are only checked here: a parse failure passes on its reason, and a document
  // with no pages is refused before insert_pages_at runs.
  auto pages = document_page_numbers(plain->bytes());
  if (!pages) {
    return std::unexpected(Message("rt.pdf_parse_failed_detail").with_message("detail", std::move(pages.error().reason)));
  }
  if (pages->empty()) return std::unexpected(Message("ui.pdf_no_pages"));
  auto result = insert_pages_at(plain->bytes(), inserted, request->at, request->current_page);
  if (!result) return std::unexpected(std::move(result.error()));
  auto done = protected_again(*plain, std::move(result->bytes), result->current_page,
                              {{document.bytes(), document.password}, {inserted, std::nullopt}}, document.password);
  return done;
}

}  // namespace velno
