/*
 * Turns merge failures into translated texts, and runs a merge. run_merge decodes one name per
 * document from the parameters and pairs the main document with the further ones in order. It then
 * counts each file's pages for progress and joins them. The outcome lists every source so that the
 * result can be read back.
 */
#include "render_helper/merging.hpp"

#include <utility>
#include <vector>

#include "document/document_operations.hpp"
#include "i18n/i18n.hpp"

namespace velno {
namespace {

// The translated key, then ": " and the detail.
std::string prefixed(std::string_view key, std::string_view detail) {
  std::string text = tr(key);
  text += ": ";
  text += detail;
  return text;
}

}  // namespace

std::string merge_failure_text(const MergeFailure& failure) {
  using Kind = MergeFailure::Kind;
  switch (failure.kind) {
    case Kind::no_files:
      return tr("msg.merge.add_files");
    case Kind::parse:
      return prefixed("msg.merge.parse_failed", failure.detail);
    case Kind::parse_named:
      // The only failure translated with parameters, so that both the file name and the detail
      // appear in the text.
      return tr_with_params("msg.merge.parse_failed_named", {{"detail", failure.detail}, {"name", failure.file_name}});
    case Kind::no_pages:
      return prefixed("msg.merge.no_pages", failure.file_name);
    case Kind::invalid_pages_ref:
      return tr("msg.merge.invalid_pages_ref");
    case Kind::page_dict_fetch:
      return prefixed("msg.merge.page_dict_fetch_failed", failure.detail);
    case Kind::page_dict_invalid:
      return tr("msg.merge.page_dict_invalid");
    case Kind::output:
      return prefixed("msg.merge.output_failed", failure.detail);
  }
  // A kind value outside the listed ones falls back to the output failure text.
  return prefixed("msg.merge.output_failed", failure.detail);
}

std::expected<OperationOutcome, std::string> run_merge(const JobDocument& document,
                                                       const DocumentOperation& operation,
                                                       const OperationSteps& steps) {
  const std::optional<std::vector<std::string>> names = decode_merge_request(operation.parameters);
  // There must be exactly one name per document: with 2 further documents, 3 names are needed.
  if (!names || names->size() != operation.inputs.size() + 1) {
    return std::unexpected(merge_failure_text({MergeFailure::Kind::parse, "a damaged merge", {}}));
  }
  std::vector<MergeSource> sources{{names->front(), document.bytes()}};
  for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
    sources.push_back({(*names)[i + 1], operation.inputs[i]->bytes()});
  }
  std::uint32_t pages = 0;
  std::vector<ReadBackSource> read_from;
  for (const MergeSource& source : sources) {
    // Told as each file is read: the pages of the files so far.
    pages += count_pages(source.data, std::nullopt, steps, pages);
    // Each source is read back without a password.
    read_from.push_back({source.data, std::nullopt});
  }
  auto merged = join_pdf_documents(sources);
  if (!merged) return std::unexpected(merge_failure_text(merged.error()));
  // The merged document has page 0 and no password.
  return OperationOutcome{std::move(*merged), 0, std::nullopt, std::move(read_from)};
}

}  // namespace velno
