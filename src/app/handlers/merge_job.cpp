#include "app/handlers/merge_job.hpp"

#include "base/ascii_case.hpp"
#include "base/atomic_file.hpp"
#include "base/blank_text.hpp"
#include "base/file_name_rules.hpp"
#include "i18n/i18n.hpp"

namespace velno {
namespace {

std::string prefixed(std::string_view key, std::string_view detail) {
  std::string text = tr(key);
  text += ": ";
  text += detail;
  return text;
}

}  // namespace

bool ends_with_pdf(std::string_view name) {
  return name.size() >= 4 && equals_ignoring_ascii_case(name.substr(name.size() - 4), ".pdf");
}

std::expected<std::string, std::string> normalize_merge_filename(std::string_view typed) {
  const std::string_view name = trim_white_space(typed);
  if (name.empty()) return std::unexpected(tr("msg.merge.save_filename_required"));
  if (is_refused_file_name(name)) {
    return std::unexpected(tr("msg.merge.save_filename_invalid_chars"));
  }
  std::string normalized(name);
  if (!ends_with_pdf(normalized)) normalized += ".pdf";
  return normalized;
}

std::vector<MergeJobFile> copy_merge_files_for_job(const std::vector<MergeFile>& files) {
  std::vector<MergeJobFile> copies;
  copies.reserve(files.size());
  for (const MergeFile& file : files) copies.push_back({file.name, file.data});
  return copies;
}

std::string merge_failure_text(const MergeFailure& failure) {
  using Kind = MergeFailure::Kind;
  switch (failure.kind) {
    case Kind::no_files:
      return tr("msg.merge.add_files");
    case Kind::parse:
      return prefixed("msg.merge.parse_failed", failure.detail);
    case Kind::parse_named:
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
  return prefixed("msg.merge.output_failed", failure.detail);
}

std::expected<std::vector<std::uint8_t>, std::string> merge_pdf_files(
    const std::vector<MergeJobFile>& files) {
  std::vector<MergeSource> sources;
  sources.reserve(files.size());
  for (const MergeJobFile& file : files) {
    sources.push_back({file.name, file.data ? std::span<const std::uint8_t>(*file.data)
                                            : std::span<const std::uint8_t>()});
  }
  auto merged = join_pdf_documents(sources);
  if (!merged) return std::unexpected(merge_failure_text(merged.error()));
  return std::move(*merged);
}

JobResult merge_job_thread_body(const std::vector<MergeJobFile>& files,
                                const std::filesystem::path& target) {
  auto merged = merge_pdf_files(files);
  if (!merged) return {false, std::move(merged.error())};
  auto written = create_new_file(target, *merged);
  if (!written) {
    // Named free when the merge began: someone else's file is there now.
    if (written.error().exists) return {false, tr("rt.file_exists_rename")};
    return {false, "保存に失敗しました: " + written.error().message};
  }
  return {true, tr_with_params("rt.saved_detail", {{"path", target.string()}})};
}

}  // namespace velno
