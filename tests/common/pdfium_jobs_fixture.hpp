#pragma once
// The PDFium calls of the tests go where the program's jobs send them: to
// the build's page helper program.
#include <memory>

#include "helper_client/helper_process_jobs.hpp"

namespace velno::testing {

// A pool of its own, started with its first call.
inline std::shared_ptr<HelperProcessJobs> helper_jobs() {
  return HelperProcessJobs::for_jobs(VELNO_BINARY_DIR "/velnopdf-render");
}

}  // namespace velno::testing
