#pragma once
// A PDF document of sheets written with cairo's PDF surface: each sheet has
// its own size and shows one page image, scaled into its box and clipped to
// the printable area. The bytes go to a sink as cairo writes them (each sheet
// when it is complete), so a job's memory does not grow with its pages.
//
// cairo's errors are sticky and silent: every call here checks the surface's
// status afterwards, and the first error ends the document.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "print/print_job_stream.hpp"

namespace velno::platform {

class PdfSheetWriter {
 public:
  // Takes the next bytes of the document; false stops the writing for good.
  using Sink = std::function<bool(std::span<const std::uint8_t>)>;

  static std::expected<std::unique_ptr<PdfSheetWriter>, std::string> create(Sink sink);
  // Drops the document without writing another byte.
  ~PdfSheetWriter();
  PdfSheetWriter(const PdfSheetWriter&) = delete;
  PdfSheetWriter& operator=(const PdfSheetWriter&) = delete;

  std::expected<print::ImageBuffer, std::string> image_buffer(int width, int height);
  std::expected<void, std::string> add_sheet(const print::SheetLayout& layout);
  // Writes the rest of the document.
  std::expected<void, std::string> finish();
  // True once the sink refused bytes.
  bool sink_failed() const;

 private:
  struct State;
  explicit PdfSheetWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velno::platform
