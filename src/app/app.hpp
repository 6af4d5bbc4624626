#pragma once
// Start-up: builds every long-lived object of the process in a fixed order on
// the main thread and hands that thread to the event loop for good.
#include <memory>
#include <span>

#include "helper_client/helper_process_jobs.hpp"
#include "helper_client/page_helpers.hpp"

#include "app/toolkit.hpp"

namespace velno {

// Ends the process with the loop's exit code (0) once the loop ends. Returns
// 1 when the main browser control cannot be created (after the error box and
// the "Error: " line) and 101 when the main window cannot be built. The page
// server's PDFium work goes to `page_helpers`, the background jobs' to
// `job_helpers`, which are stopped when the loop ends.
int run_app(platform::Toolkit& toolkit, std::span<const char* const> argv,
            std::shared_ptr<PageHelpers> page_helpers, std::shared_ptr<HelperProcessJobs> job_helpers);

}  // namespace velno
