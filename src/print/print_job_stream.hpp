#pragma once
// A print job on its way to the print system: a PDF document of sheets, each
// showing one page image, sent as it is written. Nothing prints before
// finish() succeeds; a job destroyed before that is cancelled, so a failure
// part-way never prints part of a document.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "print/devmode.hpp"
#include "print/printer_facts.hpp"

namespace velno::print {

// What a job is created with.
struct JobTicket {
  std::string printer;
  std::string title;                       // the job's and the document's name
  std::vector<CupsOption> options;         // job options, values the destination supports
  std::optional<MediaEntry> paper;         // the destination's media the job prints on
};

// A rectangle in points, measured from the sheet's top-left corner.
struct PointRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PointRect&) const = default;
};

// One sheet of a job: its size, the area the device prints (nothing shows
// outside it) and the box the page image is scaled into.
struct SheetLayout {
  double width = 0, height = 0;
  PointRect printable;
  PointRect image;
  bool operator==(const SheetLayout&) const = default;
};

// Pixels the caller draws the next page image into: rows top to bottom, 4
// bytes a pixel in the order blue, green, red and an unused byte.
struct ImageBuffer {
  std::span<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int stride = 0;
};

struct JobError {
  enum class Stage { drawing, sending };
  Stage stage = Stage::drawing;  // drawing the sheet, or the print system taking it
  std::string message;
};

class PrintJobStream {
 public:
  virtual ~PrintJobStream() = default;
  // The print system's number of the job.
  virtual int id() const = 0;
  // Room for the next page image, valid until add_sheet or the next call.
  virtual std::expected<ImageBuffer, JobError> image_buffer(int width, int height) = 0;
  // A sheet showing the image last drawn into image_buffer.
  virtual std::expected<void, JobError> add_sheet(const SheetLayout& layout) = 0;
  // Ends the document; the job prints once this succeeds.
  virtual std::expected<void, JobError> finish() = 0;
};

}  // namespace velno::print
