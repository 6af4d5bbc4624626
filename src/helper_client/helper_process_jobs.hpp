#pragma once
// The jobs of the program's page helpers: every call is a job for a pool of
// page helpers, under their memory and time limits (page_helpers.hpp), and
// the calling thread waits for its answer. A page is drawn within the
// helper's time limit (20 s) and memory limit (2 GiB). A document operation
// runs within that time and 1 s more for every page of its documents
// (document_operation_time_limit), in a helper of its own whose memory limit
// grows with the bytes of its documents (document_operation_memory_limit). A
// call the helper did not finish fails with the helper's text (timed out,
// too much memory, crashed; for a document operation, naming it), and the
// program goes on. Never call from the window's thread.
#include <memory>

#include "helper_client/helper_jobs.hpp"
#include "helper_client/page_helpers.hpp"

namespace velno {

// What a document operation the helper did not finish tells, in the
// interface's language: too long, too much memory or ended, naming the
// operation ("Merging the files needed too much memory and was stopped.");
// a helper that did not start says so as for a page (helper_failure_message).
Message document_operation_stop_message(DocumentOperationKind kind, const HelperFailure& failure);

class HelperProcessJobs final : public HelperJobs {
 public:
  explicit HelperProcessJobs(std::shared_ptr<PageHelpers> helpers);
  // The program's own pool for background jobs: kMaxJobHelpers helpers of
  // `program`, started with the first call.
  static std::shared_ptr<HelperProcessJobs> for_jobs(std::filesystem::path program);

  HelperJobResult<std::uint16_t> page_count(const JobDocument& document) override;
  HelperJobResult<RenderedPage> render_page(const JobDocument& document, std::uint32_t index, RenderMode mode,
                                            bool find_text, const RenderChoice& choose) override;
  HelperJobResult<EditedDocument> edit_document(const JobDocument& document, const DocumentOperation& operation,
                                                const PagesDone& done = {}) override;

  // Ends the helpers (when the program closes): calls being made fail at
  // once, and so do later ones.
  void stop() { helpers_->stop(); }

 private:
  std::shared_ptr<PageHelpers> helpers_;
};

}  // namespace velno
