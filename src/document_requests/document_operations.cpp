#include "document_requests/document_operations.hpp"

#include <utility>

#include "base/wire_bytes.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"

namespace velno {
namespace {

Message read_failure(std::string words) {
  return Message("rt.pdf_read_failed_detail").with_message("detail", Message::system_reason(std::move(words)));
}

// One operation in a page helper: the document sealed with its password, the
// further documents with it.
std::expected<EditedDocument, Message> run_in_helper(PdfiumJobs& jobs, std::span<const std::uint8_t> document,
                                     const std::optional<std::string>& password, DocumentOperationKind kind,
                                     std::vector<std::uint8_t> parameters,
                                     std::span<const std::span<const std::uint8_t>> further = {}) {
  auto sealed = seal_job_document(document, password);
  if (!sealed) return std::unexpected(read_failure(std::move(sealed.error())));
  DocumentOperation operation{kind, std::move(parameters), {}};
  for (const std::span<const std::uint8_t> bytes : further) {
    auto input = seal_job_document(bytes);
    if (!input) return std::unexpected(read_failure(std::move(input.error())));
    operation.inputs.push_back(std::move(input->file));
  }
  auto edited = jobs.edit_document(*sealed, operation);
  if (!edited) return std::unexpected(std::move(edited.error().message));
  return std::move(*edited);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Message> extract_document_pages(
    PdfiumJobs& jobs, std::span<const std::uint8_t> document, const std::optional<std::string>& password,
    const ChosenPages& pages) {
  auto extracted = run_in_helper(jobs, document, password, DocumentOperationKind::extract_pages,
                                 encode_extraction_request(pages));
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  return std::move(extracted->bytes);
}

std::expected<PagesDeleted, Message> delete_document_pages(PdfiumJobs& jobs,
                                                               std::span<const std::uint8_t> document,
                                                               const std::optional<std::string>& password,
                                                               std::uint32_t current_page, DeleteMode mode) {
  auto deleted = run_in_helper(jobs, document, password, DocumentOperationKind::delete_pages,
                               encode_deletion_request({current_page, mode}));
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return PagesDeleted{std::move(deleted->bytes), deleted->page};
}

std::expected<PagesInserted, Message> insert_document_pages(PdfiumJobs& jobs, std::span<const std::uint8_t> base,
                                                                const std::optional<std::string>& password,
                                                                std::span<const std::uint8_t> inserted, InsertAt at,
                                                                std::uint32_t current_page) {
  const std::span<const std::uint8_t> further[] = {inserted};
  auto result = run_in_helper(jobs, base, password, DocumentOperationKind::insert_pages,
                              encode_insertion_request({current_page, at}), further);
  if (!result) return std::unexpected(std::move(result.error()));
  return PagesInserted{std::move(result->bytes), result->page};
}

std::expected<std::vector<std::uint8_t>, Message> merge_documents(PdfiumJobs& jobs,
                                                                      std::span<const MergeSource> sources) {
  if (sources.empty()) return std::unexpected(Message("msg.merge.add_files"));
  std::vector<std::span<const std::uint8_t>> further;
  for (const MergeSource& source : sources.subspan(1)) further.push_back(source.data);
  auto merged = run_in_helper(jobs, sources.front().data, std::nullopt, DocumentOperationKind::merge_files,
                              encode_merge_request(sources), further);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return std::move(merged->bytes);
}

std::expected<UnprotectedCopy, Message> copy_without_protection(PdfiumJobs& jobs,
                                                                    std::span<const std::uint8_t> document,
                                                                    const std::optional<std::string>& password) {
  auto copy = run_in_helper(jobs, document, password, DocumentOperationKind::remove_protection, {});
  if (!copy) return std::unexpected(std::move(copy.error()));
  return UnprotectedCopy{std::move(copy->bytes)};
}

std::expected<std::vector<std::uint8_t>, Message> protect_document(
    PdfiumJobs& jobs, std::span<const std::uint8_t> document, const std::optional<std::string>& current_password,
    const std::string& new_password) {
  auto saved = run_in_helper(jobs, document, current_password, DocumentOperationKind::protect,
                             encode_password_request(new_password));
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::move(saved->bytes);
}

std::expected<std::vector<std::uint8_t>, Message> protect_document_again(PdfiumJobs& jobs,
                                                                             std::span<const std::uint8_t> document,
                                                                             const std::string& password) {
  auto saved = run_in_helper(jobs, document, password, DocumentOperationKind::protect_again, {});
  if (!saved) return std::unexpected(std::move(saved.error()));
  return std::move(saved->bytes);
}

std::expected<std::vector<std::uint8_t>, Message> restore_protection(PdfiumJobs& jobs,
                                                                         std::span<const std::uint8_t> edited,
                                                                         std::span<const std::uint8_t> original,
                                                                         const std::optional<std::string>& password) {
  const std::span<const std::uint8_t> further[] = {original};
  auto written = run_in_helper(jobs, edited, std::nullopt, DocumentOperationKind::restore_protection,
                               encode_password_request(password), further);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(written->bytes);
}

std::vector<std::uint8_t> encode_extraction_request(const ChosenPages& pages) {
  WireWriter out;
  write_page_choice(out, pages);
  return out.take();
}

std::optional<ChosenPages> decode_extraction_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  std::optional<ChosenPages> pages = read_page_choice(in);
  if (!pages || !in.complete()) return std::nullopt;
  return pages;
}

namespace {

// A deletion's or an insertion's request: the page shown, then where the
// pages go or which are removed; a choice past `last` is not one.
template <class Request>
std::vector<std::uint8_t> encode_page_and_choice(const Request& request) {
  const auto& [current_page, choice] = request;
  WireWriter out;
  out.u32(current_page);
  out.u8(static_cast<std::uint8_t>(choice));
  return out.take();
}

template <class Request, class Choice>
std::optional<Request> decode_page_and_choice(std::span<const std::uint8_t> bytes, Choice last) {
  WireReader in(bytes);
  const std::uint32_t current_page = in.u32();
  const std::uint8_t choice = in.u8();
  if (!in.complete() || choice > static_cast<std::uint8_t>(last)) return std::nullopt;
  return Request{current_page, static_cast<Choice>(choice)};
}

}  // namespace

std::vector<std::uint8_t> encode_deletion_request(const DeletionRequest& request) {
  return encode_page_and_choice(request);
}

std::optional<DeletionRequest> decode_deletion_request(std::span<const std::uint8_t> bytes) {
  return decode_page_and_choice<DeletionRequest>(bytes, DeleteMode::after_current);
}

std::vector<std::uint8_t> encode_insertion_request(const InsertionRequest& request) {
  return encode_page_and_choice(request);
}

std::optional<InsertionRequest> decode_insertion_request(std::span<const std::uint8_t> bytes) {
  return decode_page_and_choice<InsertionRequest>(bytes, InsertAt::after_last);
}

std::vector<std::uint8_t> encode_password_request(const std::optional<std::string>& password) {
  WireWriter out;
  out.optional_text(password);
  return out.take();
}

std::optional<std::optional<std::string>> decode_password_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  std::optional<std::string> password = in.optional_text();
  if (!in.complete()) return std::nullopt;
  return password;
}

std::vector<std::uint8_t> encode_merge_request(std::span<const MergeSource> sources) {
  WireWriter out;
  out.u32(static_cast<std::uint32_t>(sources.size()));
  for (const MergeSource& source : sources) out.text(source.name);
  return out.take();
}

std::optional<std::vector<std::string>> decode_merge_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  const std::uint32_t count = in.count(4);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) names.push_back(in.text());
  if (!in.complete()) return std::nullopt;
  return names;
}

}  // namespace velno
