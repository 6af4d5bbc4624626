/*
 * Checks and completes the merge window's typed file name, and builds the job's file list from the
 * window's list, one entry per file, in order.
 */
#include "app/handlers/merge_job.hpp"

#include "base/ascii_case.hpp"
#include "base/blank_text.hpp"
#include "base/file_name_rules.hpp"
#include "i18n/i18n.hpp"

namespace velno {

bool ends_with_pdf(std::string_view name) {
  // The size test keeps substr in range; shorter names never match.
  return name.size() >= 4 && equals_ignoring_ascii_case(name.substr(name.size() - 4), ".pdf");
}

std::expected<std::string, std::string> normalize_merge_filename(std::string_view typed) {
  const std::string_view name = trim_white_space(typed);
  if (name.empty()) return std::unexpected(tr("msg.merge.save_filename_required"));
  if (is_refused_file_name(name)) {
    return std::unexpected(tr("msg.merge.save_filename_invalid_chars"));
  }
  std::string normalized(name);
  // After trimming, "report " becomes "report.pdf", while "Report.PDF" stays as typed.
  if (!ends_with_pdf(normalized)) normalized += ".pdf";
  return normalized;
}

std::vector<MergeJobFile> copy_merge_files_for_job(const std::vector<MergeFile>& files) {
  std::vector<MergeJobFile> copies;
  copies.reserve(files.size());
  for (const MergeFile& file : files) copies.push_back({file.name, file.data});
  return copies;
}

}  // namespace velno
