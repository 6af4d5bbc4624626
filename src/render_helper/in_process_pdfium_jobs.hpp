#pragma once
// The PDFium jobs made in this process: each call loads PDFium, opens the
// document from its sealed bytes, does its work and releases both before it
// returns. The page helper serves the program's calls with it; the
// command-line harnesses use it where PDFium alone is what they measure.
// PDFium's process-wide lock is held for the whole of each call.
#include <functional>

#include "engine/pdfium_jobs.hpp"

namespace velno {

class InProcessPdfiumJobs final : public PdfiumJobs {
 public:
  // `counted` hears each document operation's page count (the helper tells
  // the program, whose time limit grows with it).
  explicit InProcessPdfiumJobs(std::function<void(std::uint32_t pages)> counted = {})
      : counted_(std::move(counted)) {}

  PdfiumJobResult<std::uint16_t> page_count(const JobDocument& document) override;
  PdfiumJobResult<RenderedPage> render_page(const JobDocument& document, std::uint32_t index, RenderMode mode,
                                            bool find_text, const RenderChoice& choose) override;
  PdfiumJobResult<std::vector<std::uint8_t>> edit_document(const JobDocument& document,
                                                           const DocumentOperation& operation,
                                                           const PagesDone& done = {}) override;

 private:
  std::function<void(std::uint32_t pages)> counted_;
};

}  // namespace velno
