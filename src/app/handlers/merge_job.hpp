#pragma once
// The merge job: the file name typed in the merge window, the files the job
// takes along; the merge itself is document_requests/merge_files.hpp.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/merge_list.hpp"
#include "app/user_event.hpp"
#include "document_requests/merge_files.hpp"

namespace velno {

// True when the text's last four characters are ".pdf" in any ASCII case.
bool ends_with_pdf(std::string_view name);

// The file name to save under: the typed name trimmed, with ".pdf" appended
// unless it ends with it. Refused, with the translated message: a blank name;
// one holding / \ : * ? " < > |, a control character, or that is "." or "..".
std::expected<std::string, std::string> normalize_merge_filename(std::string_view typed);

// The files the job takes along, sharing their bytes with the list.
std::vector<MergeJobFile> copy_merge_files_for_job(const std::vector<MergeFile>& files);

}  // namespace velno
