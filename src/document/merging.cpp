/*
 * Runs a merge job by decoding the names of all files, counting their pages for progress, joining
 * them, and turning each kind of merge failure into a message of the merge window's. The call's
 * document is the first source and each further input follows in order, so the names must hold
 * exactly one entry more than the inputs.
 */
#include "document/merging.hpp"

#include <utility>
#include <vector>


namespace velno {
namespace {

// The key's text, ": " and the reason.
Message with_reason(std::string_view key, const MergeFailure& failure) {
  return Message(std::string(key)).with_message("detail", failure.reason);
}

}  // namespace

Message merge_failure_message(const MergeFailure& failure) {
  using Kind = MergeFailure::Kind;
  // Kinds without a reason get a fixed key, and those naming a file also carry its name.
  switch (failure.kind) {
    case Kind::no_files:
      return Message("msg.merge.add_files");
    case Kind::parse:
      return with_reason("rt.pdf_parse_failed_detail", failure);
    case Kind::parse_named:
      return with_reason("msg.merge.parse_failed_named", failure).with_file_name("name", failure.file_name);
    case Kind::no_pages:
      return Message("rt.pdf_no_pages_named").with_file_name("name", failure.file_name);
    case Kind::invalid_pages_ref:
      return Message("msg.merge.invalid_pages_ref");
    case Kind::page_dict_fetch:
      return with_reason("rt.page_dict_fetch_failed_detail", failure);
    case Kind::page_dict_invalid:
      return Message("msg.merge.page_dict_invalid");
    case Kind::output:
      // Output failures leave the switch and share the fallback below, so any kind value not
      // listed also gets the output message.
      break;
  }
  return with_reason("rt.merge_output_failed_detail", failure);
}

std::expected<OperationOutcome, Message> run_merge(const JobDocument& document,
                                                       const DocumentOperation& operation,
                                                       const OperationSteps& steps) {
  const std::optional<MergeNames> names = decode_operation<DocumentOperationKind::merge_files>(operation.parameters);
  // A names list that is not one longer than the inputs (for two extra inputs, three names) is
  // reported as a parse failure of a damaged merge.
  if (!names || names->size() != operation.inputs.size() + 1) {
    return std::unexpected(merge_failure_message({MergeFailure::Kind::parse, Message::unexpected("a damaged merge"), {}}));
  }
  std::vector<MergeSource> sources{{names->front(), document.bytes()}};
  for (std::size_t i = 0; i < operation.inputs.size(); ++i) {
    sources.push_back({(*names)[i + 1], operation.inputs[i]->bytes()});
  }
  // The running total gives count_pages the pages of the files before each one, so the last call
  // reports all of them.
  std::uint32_t pages = 0;
  std::vector<ReadBackSource> read_from;
  for (const MergeSource& source : sources) {
    // Told as each file is read: the pages of the files so far.
    pages += count_pages(source.data, std::nullopt, steps, pages);
    read_from.push_back({source.data, std::nullopt});
  }
  auto merged = join_pdf_documents(sources);
  if (!merged) return std::unexpected(merge_failure_message(merged.error()));
  // The merged file opens at page 0 with no password, and every source is read back without one.
  return OperationOutcome{std::move(*merged), 0, std::nullopt, std::move(read_from)};
}

}  // namespace velno
