#include "app/program_end.hpp"

namespace velno {

void end_after_loop(const RunningJobs& writing_jobs, const std::function<void()>& stop_helpers) {
  // First the writing jobs: a save or a print may still need a page helper.
  writing_jobs.wait_until_none();
  if (stop_helpers) stop_helpers();
}

}  // namespace velno
