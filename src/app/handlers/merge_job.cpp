#include "app/handlers/merge_job.hpp"

#include "base/ascii_case.hpp"
#include "base/atomic_file.hpp"
#include "base/blank_text.hpp"
#include "base/file_name_rules.hpp"
#include "document/document_operations.hpp"
#include "i18n/i18n.hpp"

namespace velno {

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

std::expected<std::vector<std::uint8_t>, Message> merge_pdf_files(PdfiumJobs& jobs,
                                                                      const std::vector<MergeJobFile>& files) {
  std::vector<MergeSource> sources;
  sources.reserve(files.size());
  for (const MergeJobFile& file : files) {
    sources.push_back({file.name, file.data ? std::span<const std::uint8_t>(*file.data)
                                            : std::span<const std::uint8_t>()});
  }
  return merge_documents(jobs, sources);
}

JobResult merge_job_thread_body(PdfiumJobs& jobs, const std::vector<MergeJobFile>& files,
                                const std::filesystem::path& target) {
  auto merged = merge_pdf_files(jobs, files);
  if (!merged) return {false, std::move(merged.error())};
  auto written = create_new_file(target, *merged);
  if (!written) {
    // Named free when the merge began: someone else's file is there now.
    if (written.error().exists) return {false, Message("rt.file_exists_rename")};
    return {false, Message("rt.save_failed_detail").with_message("detail", std::move(written.error().message))};
  }
  return {true, Message("rt.saved_detail").with_path("path", target.string())};
}

}  // namespace velno
