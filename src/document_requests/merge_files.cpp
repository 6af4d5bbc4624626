/*
 * Turns the job's file list into merge sources for merge_documents, then writes the joined bytes
 * as a new file at the target. merge_job_thread_body creates the file only after the merge
 * succeeded, so a failed merge leaves nothing on disk, and a target taken meanwhile gets its own
 * message instead of being overwritten.
 */
#include "document_requests/merge_files.hpp"

#include <span>
#include <utility>

#include "base/atomic_file.hpp"
#include "document_requests/document_operations.hpp"

namespace velno {

std::expected<std::vector<std::uint8_t>, Message> merge_pdf_files(HelperJobs& jobs,
                                                                  const std::vector<MergeJobFile>& files) {
  std::vector<MergeSource> sources;
  sources.reserve(files.size());
  for (const MergeJobFile& file : files) {
    // A file whose data pointer is null is passed on as an empty span rather than skipped, so the
    // order and the name used in messages stay as listed.
    sources.push_back({file.name, file.data ? std::span<const std::uint8_t>(*file.data)
                                            : std::span<const std::uint8_t>()});
  }
  return merge_documents(jobs, sources);
}

JobResult merge_job_thread_body(HelperJobs& jobs, const std::vector<MergeJobFile>& files,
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
