/*
 * Picks the HelperJobs for a subcommand: this process with --in-process, otherwise a client for
 * the helper program beside the executable.
 */
#include "harness/pdfium_choice.hpp"

#include "helper_client/helper_process_jobs.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno::doc {

std::shared_ptr<HelperJobs> helper_jobs_for(const Arguments& args) {
  if (args.flag(kInProcessFlag)) return std::make_shared<InProcessHelperJobs>();
  return HelperProcessJobs::for_jobs(helper_program_beside_executable());
}

}  // namespace velno::doc
