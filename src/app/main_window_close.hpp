#pragma once
// The two ways out of the program, the main window's close button and
// File → Exit, which end it the same way.
#include <string_view>

#include "app/handler_context.hpp"
#include "app/user_event.hpp"

namespace velno {

// With unsaved changes (an edit or recognition still running counts as one),
// asks whether to close without saving; anything but OK leaves the program
// running. Otherwise the window's placement is taken as it is now and saved.
// While jobs still write the user's files (a save, an extraction, a merge, an
// export) or send a print to the printer, the print and merge windows close
// and the main window shows that it finishes them, taking no input; the
// program ends once the last has ended (handle_writing_jobs_ended). Else the
// loop ends at once with exit code 0, whatever else is open or running.
void close_main_window(HandlerContext& ctx);

// The key of the text the main window shows while a close waits for `jobs`:
// it names the print when one is being sent, the files when they are written.
std::string_view finishing_text_key(const RunningJobs& jobs);

// The last writing job has ended: a close that waited for it ends the loop
// with exit code 0.
void handle_writing_jobs_ended(HandlerContext& ctx, ev::WritingJobsEnded event);

}  // namespace velno
