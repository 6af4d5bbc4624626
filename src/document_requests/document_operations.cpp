/*
 * Asks a page helper to carry out each document operation and unpacks the edited document it
 * returns. Each public function builds the operation's parameters. It hands them, with the main
 * document, its password and any further documents, to run_in_helper. run_in_helper seals every
 * document for the job, adds the further ones to the operation's inputs in order, and calls
 * HelperJobs::edit_document. The functions differ in the parameters they pass and in what they
 * keep of the result: the bytes alone, or the bytes with the page the helper chose.
 */
#include "document_requests/document_operations.hpp"

#include <utility>

namespace velno {
namespace {

// A sealing failure is reported as a read failure, its text wrapped as a system reason.
Message read_failure(std::string words) {
  return Message("rt.pdf_read_failed_detail").with_message("detail", Message::system_reason(std::move(words)));
}

// One operation in a page helper: the document sealed with its password, the
// further documents with it.
template <DocumentOperationKind Kind>
std::expected<EditedDocument, Message> run_in_helper(HelperJobs& jobs, std::span<const std::uint8_t> document,
                                                     const std::optional<std::string>& password,
                                                     const OperationParameters<Kind>& parameters,
                                                     std::span<const std::span<const std::uint8_t>> further = {}) {
  // Only the main document is sealed with the password; the further documents are sealed without
  // one.
  auto sealed = seal_job_document(document, password);
  if (!sealed) return std::unexpected(read_failure(std::move(sealed.error())));
  DocumentOperation operation = document_operation<Kind>(parameters);
  for (const std::span<const std::uint8_t> bytes : further) {
    auto input = seal_job_document(bytes);
    if (!input) return std::unexpected(read_failure(std::move(input.error())));
    // Only the sealed file is kept for each further document, in the order given, so the first
    // further document becomes the operation's first input.
    operation.inputs.push_back(std::move(input->file));
  }
  auto edited = jobs.edit_document(*sealed, operation);
  // Only the message of the helper's failure is passed on.
  if (!edited) return std::unexpected(std::move(edited.error().message));
  return std::move(*edited);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> extract_document_pages(
    HelperJobs& jobs, std::span<const std::uint8_t> document, const std::optional<std::string>& password,
    const ChosenPages& pages) {
  auto extracted = run_in_helper<DocumentOperationKind::extract_pages>(jobs, document, password, pages);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  return std::move(extracted->bytes);
}

std::expected<PagesDeleted, Message> delete_document_pages(HelperJobs& jobs,
                                                               std::span<const std::uint8_t> document,
                                                               const std::optional<std::string>& password,
                                                               std::uint32_t current_page, DeleteMode mode) {
  // current_page and mode go as the parameters; the page the helper returns is passed back with
  // the bytes.
  auto deleted =
      run_in_helper<DocumentOperationKind::delete_pages>(jobs, document, password, {current_page, mode});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return PagesDeleted{std::move(deleted->bytes), deleted->page};
}

std::expected<PagesInserted, Message> insert_document_pages(HelperJobs& jobs, std::span<const std::uint8_t> base,
                                                                const std::optional<std::string>& password,
                                                                std::span<const std::uint8_t> inserted, InsertAt at,
                                                                std::uint32_t current_page) {
  // The inserted document is the single further document, sealed without a password.
  const std::span<const std::uint8_t> further[] = {inserted};
  auto result =
      run_in_helper<DocumentOperationKind::insert_pages>(jobs, base, password, {current_page, at}, further);
  if (!result) return std::unexpected(std::move(result.error()));
  return PagesInserted{std::move(result->bytes), result->page};
}

std::expected<std::vector<std::uint8_t>, Message> merge_documents(HelperJobs& jobs,
                                                                      std::span<const MergeSource> sources) {
  // With no sources, nothing is sent to the helper.
  if (sources.empty()) return std::unexpected(Message("msg.merge.add_files"));
  MergeNames names;
  std::vector<std::span<const std::uint8_t>> further;
  for (const MergeSource& source : sources) names.push_back(source.name);
  // Every name is sent, the first source's included, but the first source's data is the main
  // document and only the rest are further ones. Three sources give three names, one main document
  // and two further documents.
  for (const MergeSource& source : sources.subspan(1)) further.push_back(source.data);
  // Merge sources are all sealed without a password.
  auto merged = run_in_helper<DocumentOperationKind::merge_files>(jobs, sources.front().data, std::nullopt,
                                                                   names, further);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return std::move(merged->bytes);
}

std::expected<UnprotectedCopy, Message> copy_without_protection(HelperJobs& jobs,
                                                                    std::span<const std::uint8_t> document,
                                                                    const std::optional<std::string>& password) {
  // The password only opens the document; the operation's parameters are empty.
  auto copy = run_in_helper<DocumentOperationKind::remove_protection>(jobs, document, password, {});
  if (!copy) return std::unexpected(std::move(copy.error()));
  return UnprotectedCopy{std::move(copy->bytes)};
}

std::expected<std::vector<std::uint8_t>, Message> protect_document(
    HelperJobs& jobs, std::span<const std::uint8_t> document, const std::optional<std::string>& current_password,
    const std::string& new_password) {
  // current_password opens the document; new_password travels as the operation's parameter.
  auto saved = run_in_helper<DocumentOperationKind::protect>(jobs, document, current_password, new_password);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::move(saved->bytes);
}

std::expected<std::vector<std::uint8_t>, Message> protect_document_again(HelperJobs& jobs,
                                                                             std::span<const std::uint8_t> document,
                                                                             const std::string& password) {
  // The password only opens the document; the parameters are empty, and the operation writes the
  // protection the document already has.
  auto saved = run_in_helper<DocumentOperationKind::protect_again>(jobs, document, password, {});
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::move(saved->bytes);
}

std::expected<std::vector<std::uint8_t>, Message> restore_protection(HelperJobs& jobs,
                                                                         std::span<const std::uint8_t> edited,
                                                                         std::span<const std::uint8_t> original,
                                                                         const std::optional<std::string>& password) {
  const std::span<const std::uint8_t> further[] = {original};
  // The edited document goes as the main one, with no password. The original goes as the only
  // further document, also sealed without one. The password travels as the parameter that opens
  // the original, whose protection the result gets.
  auto written =
      run_in_helper<DocumentOperationKind::restore_protection>(jobs, edited, std::nullopt, password, further);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(written->bytes);
}

}  // namespace velno
