#pragma once
// Where a velno-doc subcommand's calls go: to the page helper
// beside velno-doc, under its memory and time limits, as the program's jobs
// send them; with --in-process (for benchmarks that measure PDFium alone),
// to this process.
#include <memory>
#include <string_view>

#include "harness/velno_doc.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno::doc {

inline constexpr std::string_view kInProcessFlag = "--in-process";

std::shared_ptr<HelperJobs> helper_jobs_for(const Arguments& args);

}  // namespace velno::doc
