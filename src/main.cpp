#include <iostream>
#include <memory>
#include <span>
#include <utility>

#include "app/app.hpp"
#include "base/startup_trace.hpp"
#include "helper_client/helper_process_jobs.hpp"
#include "helper_client/page_helpers.hpp"
#include "platform/gtk_toolkit.hpp"
#include "platform/webkit_painting.hpp"

int main(int argc, char** argv) {
  velno::mark_startup("main");
  // Before any thread: it may set the environment the web processes inherit.
  velno::platform::choose_webkit_painting();
  // The page helper starts (run_app starts it once the browser control is
  // there), and checks the carried PDFium copy, while the browser's processes
  // start. This process leaves the copy to its first load of PDFium:
  // comparing its 6 MB here took processor time from the start.
  velno::PageHelperSetup page_setup{velno::helper_program_beside_executable()};
  page_setup.start_at_once = false;
  auto page_helpers = std::make_shared<velno::PageHelpers>(std::move(page_setup));
  auto job_helpers = velno::HelperProcessJobs::for_jobs(velno::helper_program_beside_executable());
  auto toolkit = velno::platform::make_gtk_toolkit();
  if (!toolkit) {
    std::cerr << "failed to build window: " << toolkit.error() << '\n';
    return 101;
  }
  velno::mark_startup("toolkit");
  return velno::run_app(**toolkit, std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                        std::move(page_helpers), std::move(job_helpers));
}
