#pragma once
// The merge itself: the files joined in order by a page helper, and the
// joined document written as a new file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/job_result.hpp"
#include "base/message.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// One file as the job holds it: its name (used in messages) and its bytes,
// shared with the list, which never changes them.
struct MergeJobFile {
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};

// The files joined in order by a page helper (merge_documents), or the
// failure's message.
std::expected<std::vector<std::uint8_t>, Message> merge_pdf_files(HelperJobs& jobs,
                                                                  const std::vector<MergeJobFile>& files);

// What the merge worker does: merges the files and creates `target`, which
// must not exist (a file that appeared meanwhile is never replaced). The
// result's message is the saved path, the merge's failure, or the write's.
JobResult merge_job_thread_body(HelperJobs& jobs, const std::vector<MergeJobFile>& files,
                                const std::filesystem::path& target);

}  // namespace velno
