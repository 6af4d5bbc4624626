#pragma once
// The jobs made in this process: each call loads PDFium, opens the
// document from its sealed bytes, does its work and releases both before it
// returns; a document operation runs as run_document_operation runs it. The page helper serves the program's calls with it; the
// command-line harnesses use it where PDFium alone is what they measure.
// PDFium's process-wide lock is held for the whole of each call.
#include <functional>

#include "document/run_operation.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

class InProcessHelperJobs final : public HelperJobs {
 public:
  // `counted` hears each document operation's page count (the helper tells
  // the program, whose time limit grows with it); the operations run on a
  // thread with a stack of `operation_stack` bytes.
  explicit InProcessHelperJobs(std::function<void(std::uint32_t pages)> counted = {},
                               std::uint64_t operation_stack = kOperationStack)
      : counted_(std::move(counted)), operation_stack_(operation_stack) {}

  HelperJobResult<std::uint16_t> page_count(const JobDocument& document) override;
  HelperJobResult<RenderedPage> render_page(const JobDocument& document, std::uint32_t index, RenderMode mode,
                                            bool find_text, const RenderChoice& choose) override;
  HelperJobResult<EditedDocument> edit_document(const JobDocument& document, const DocumentOperation& operation,
                                                const PagesDone& done = {}) override;

 private:
  std::function<void(std::uint32_t pages)> counted_;
  std::uint64_t operation_stack_;
};

}  // namespace velno
