#pragma once
// The PDFium jobs made in this process: each call loads PDFium, opens the
// document from its sealed bytes, does its work and releases both before it
// returns. The page helper serves the program's calls with it; the
// command-line harnesses use it where PDFium alone is what they measure.
// PDFium's process-wide lock is held for the whole of each call.
#include "engine/pdfium_jobs.hpp"

namespace velno {

class InProcessPdfiumJobs final : public PdfiumJobs {
 public:
  PdfiumJobResult<std::uint16_t> page_count(const JobDocument& document) override;
  PdfiumJobResult<RenderedPage> render_page(const JobDocument& document, std::uint32_t index, RenderMode mode,
                                            bool find_text, const RenderChoice& choose) override;
};

}  // namespace velno
