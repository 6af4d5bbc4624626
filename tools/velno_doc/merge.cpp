// velno-doc merge: several files joined into a new one, as the merge window saves them.
#include <filesystem>
#include <limits>
#include <memory>

#include "document_requests/merge_files.hpp"
#include "harness/document_files.hpp"
#include "harness/pdfium_choice.hpp"

namespace velno::doc {
namespace {

Outcome run_merge(const Arguments& args) {
  if (args.password())
    return std::unexpected(usage_error("merge reads no protected files: --password is not taken"));
  const std::vector<std::string>& paths = args.positional();
  std::vector<MergeJobFile> files;
  for (std::size_t i = 1; i < paths.size(); ++i) {
    auto bytes = read_document(paths[i]);
    if (!bytes) return std::unexpected(bytes.error());
    std::string name = std::filesystem::path(paths[i]).filename().string();
    files.push_back({name.empty() ? "(unknown).pdf" : std::move(name),
                     std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))});
  }
  // The merge worker's own steps: OUT must not exist and is never replaced.
  const JobResult result = merge_job_thread_body(*helper_jobs_for(args), files, paths[0]);
  // The merge window's own text, which says whether reading or saving failed.
  if (!result.ok) return std::unexpected(operation_failed(result.message));
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "merge",
    .usage = "OUT IN... [--in-process]",
    .summary = "join the pages of every IN, in order, into OUT, which must not exist; OUT is never "
               "protected (an IN protected by an owner password alone is read decrypted)",
    .flags = {kInProcessFlag},
    .min_positional = 2,
    .max_positional = std::numeric_limits<std::size_t>::max(),
    .run = run_merge,
});

}  // namespace velno::doc
