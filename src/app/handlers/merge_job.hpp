#pragma once
// The merge job: the file name typed in the merge window, the files the job
// takes along, the merge itself with its messages, and writing the result.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/merge_list.hpp"
#include "app/user_event.hpp"
#include "engine/pdfium_jobs.hpp"

namespace velno {

// True when the text's last four characters are ".pdf" in any ASCII case.
bool ends_with_pdf(std::string_view name);

// The file name to save under: the typed name trimmed, with ".pdf" appended
// unless it ends with it. Refused, with the translated message: a blank name;
// one holding / \ : * ? " < > |, a control character, or that is "." or "..".
std::expected<std::string, std::string> normalize_merge_filename(std::string_view typed);

// One file as the job holds it: its name (used in messages) and its bytes,
// shared with the list, which never changes them.
struct MergeJobFile {
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
};
std::vector<MergeJobFile> copy_merge_files_for_job(const std::vector<MergeFile>& files);

// The files joined in order by a page helper (merge_documents), or the
// failure's message.
std::expected<std::vector<std::uint8_t>, Message> merge_pdf_files(PdfiumJobs& jobs,
                                                                      const std::vector<MergeJobFile>& files);

// What the merge worker does: merges the files and creates `target`, which
// must not exist (a file that appeared meanwhile is never replaced). The
// result's message is the saved path, the merge's failure, or the write's.
JobResult merge_job_thread_body(PdfiumJobs& jobs, const std::vector<MergeJobFile>& files,
                                const std::filesystem::path& target);

}  // namespace velno
