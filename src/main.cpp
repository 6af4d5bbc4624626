#include <iostream>
#include <memory>
#include <span>
#include <utility>

#include "app/app.hpp"
#include "app/protocol/helper_pdfium_jobs.hpp"
#include "app/protocol/page_helpers.hpp"
#include "app/startup_trace.hpp"
#include "engine/carried_pdfium.hpp"
#include "platform/gtk_toolkit.hpp"

int main(int argc, char** argv) {
  velno::mark_startup("main");
  // The carried PDFium copy is checked, and the page helper starts, while the
  // window and the browser start.
  velno::check_carried_pdfium_in_background();
  auto page_helpers = std::make_shared<velno::PageHelpers>(
      velno::PageHelperSetup{velno::helper_program_beside_executable()});
  auto job_helpers = velno::HelperPdfiumJobs::for_jobs(velno::helper_program_beside_executable());
  auto toolkit = velno::platform::make_gtk_toolkit();
  if (!toolkit) {
    std::cerr << "failed to build window: " << toolkit.error() << '\n';
    return 101;
  }
  velno::mark_startup("toolkit");
  return velno::run_app(**toolkit, std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                        std::move(page_helpers), std::move(job_helpers));
}
