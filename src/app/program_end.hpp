#pragma once
// What the program does once its loop has ended, before the process exits.
#include <functional>

#include "app/running_jobs.hpp"

namespace velno {

// Waits for the jobs still writing the user's files or sending a print, so
// that each file is written whole with no temporary file left beside it and
// each print reaches the printer whole (a close normally waited for them
// already, with the window showing it), then `stop_helpers` ends the page
// helpers and what still runs in them (an edit whose outcome nobody waits
// for any more). The process then exits without tearing anything down: a
// job thread still running (recognition, an edit) finds the program's texts
// and state as they were until the process is gone.
void end_after_loop(const RunningJobs& writing_jobs, const std::function<void()>& stop_helpers);

}  // namespace velno
