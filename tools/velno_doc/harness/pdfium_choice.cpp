#include "harness/pdfium_choice.hpp"

#include "helper_client/helper_process_jobs.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno::doc {

std::shared_ptr<PdfiumJobs> pdfium_jobs_for(const Arguments& args) {
  if (args.flag(kInProcessFlag)) return std::make_shared<InProcessPdfiumJobs>();
  return HelperPdfiumJobs::for_jobs(helper_program_beside_executable());
}

}  // namespace velno::doc
