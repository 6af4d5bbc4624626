/*
 * Builds a print job from a request and runs it. The job prepares the settings blob, opens a
 * device context, checks copies against the device's limit, opens the document through the helper,
 * then streams each selected page as a rendered image on its own sheet. print_page renders into
 * one shared RenderBuffer and copies its rows into the stream's image before adding the sheet.
 * Only a job that finishes stores its blob as the mode's profile. run_print_job_and_save_profiles
 * runs jobs one at a time, publishes the updated profiles and saves them.
 */
#include "print/print_job.hpp"

#include <climits>
#include <cstring>
#include <iostream>
#include <mutex>

#include "base/base64.hpp"
#include "print/destination_settings.hpp"
#include "print/page_placement.hpp"
#include "print/print_ticket.hpp"
#include "print/printer_devices.hpp"
#include "print/settings_rules.hpp"

namespace velno::print {
namespace {

std::unexpected<Message> failure(std::string_view key) { return std::unexpected(Message(std::string(key))); }

// `key` with the words of a library or of the system as its {detail}.
Message failed_with(std::string_view key, std::string words) {
  return Message(std::string(key)).with_message("detail", print_system_failure(std::move(words)));
}

// A sending failure means the print system refused the sheet and is reported as kPrintFailed
// without detail. A drawing failure carries the stream's message as the render failure's detail.
Message sheet_failure(const JobError& error) {
  if (error.stage == JobError::Stage::sending) return Message(std::string(kPrintFailed));
  return failed_with(kRenderFailed, error.message);
}

// How the print job words a PDFium call's failure.
constexpr JobErrorKeys kPrintFailures{"", "rt.pdf_read_failed_detail_alt", "rt.page_get_failed_detail",
                                      "rt.render_failed_detail"};

std::unexpected<HelperJobError> refused(Message message) {
  return std::unexpected(HelperJobError{HelperJobError::Stage::done, std::move(message)});
}

// One page rendered at the printer's resolution, copied into the job's next
// image and placed on its sheet.
std::expected<void, Message> print_page(HelperJobs& jobs, const JobDocument& document,
                                        std::uint32_t index, const PrintJob& job,
                                        const PrinterDevice& device, PrintJobStream& stream,
                                        RenderBuffer& buffer) {
  const DeviceCaps& caps = device.caps;
  PageSizePt size;
  RenderTarget drawn;
  ImageBuffer image;
  // The callback gets the page's facts and returns the target to draw into. It records size, drawn
  // and image for the copy and the placement that follow the render.
  auto rendered = jobs.render_page(
      document, index, RenderMode::with_forms, false,
      [&](const PageFacts& facts) -> std::expected<std::optional<RenderTarget>, HelperJobError> {
        size = facts.size;
        // Example: an A4 page 595.28 pt wide at 300 dpi gives ceil(595.28 / 72 × 300) =
        // ceil(2480.3) = 2481 pixels.
        const std::uint32_t bw = bitmap_extent(size.width, render_resolution(caps.logpixels_x));
        const std::uint32_t bh = bitmap_extent(size.height, render_resolution(caps.logpixels_y));
        // Width is held to INT_MAX / 4 because a row takes 4 bytes a pixel. Both extents are later
        // cast to int.
        if (bw > INT_MAX / 4 || bh > INT_MAX) {
          return refused(Message(std::string(kRenderFailed))
                             .with_message("detail", Message::unexpected("a page image of " + pixel_size_text(bw, bh) +
                                                                         " is too large")));
        }
        // The sheet's image first: the print system refuses sizes of its own.
        auto sheet_image = stream.image_buffer(static_cast<int>(bw), static_cast<int>(bh));
        if (!sheet_image) return refused(sheet_failure(sheet_image.error()));
        image = *sheet_image;
        auto target = buffer.reserve(bw, bh);
        if (!target) return refused(Message(std::string(kRenderFailed)).with_message("detail", std::move(target.error())));
        drawn = *target;
        return drawn;
      });
  if (!rendered) return std::unexpected(job_error_message(rendered.error(), kPrintFailures));
  const std::span<const std::uint8_t> pixels = buffer.pixels();
  // Rows are copied one at a time because the render buffer's stride and the sheet image's stride
  // may differ. Each copy takes only width × 4 bytes.
  const std::size_t row = std::size_t{drawn.width} * 4;
  for (std::size_t y = 0; y < drawn.height; ++y) {
    std::memcpy(image.pixels.data() + y * static_cast<std::size_t>(image.stride), pixels.data() + y * drawn.stride,
                row);
  }
  const DeviceRect place = place_page_image(caps, job.scale_mode, job.placement, size.width, size.height,
                                            static_cast<int>(drawn.width), static_cast<int>(drawn.height));
  const bool landscape = device.settings.orientation == kOrientLandscape;
  auto added = stream.add_sheet(sheet_layout(*device.paper, landscape, caps, place));
  if (!added) return std::unexpected(sheet_failure(added.error()));
  return {};
}

}  // namespace

PrintJob make_print_job(const PrintRequest& request, std::vector<std::uint8_t> bytes,
                        std::string title, std::optional<DevMode> devmode,
                        std::optional<std::string> password) {
  PrintJob job;
  job.bytes = std::move(bytes);
  job.title = std::move(title);
  job.printer = request.printer;
  job.devmode = std::move(devmode);
  job.password = std::move(password);
  job.auto_select_paper = request.auto_select_paper;
  job.pages = request.pages;
  job.copies = request.copies;
  job.mode = request.mode;
  job.orientation = request.orientation;
  job.scale_mode = request.scale_mode;
  job.duplex = request.duplex;
  job.placement = request.placement;
  return job;
}

PrintJobResult run_print_job(PrintSystem& system, HelperJobs& jobs, PrintJob job,
                             PrintProfiles& profiles) {
  DevMode devmode;
  if (job.devmode) {
    devmode = std::move(*job.devmode);
  } else {
    auto current = get_printer_devmode(system, job.printer, nullptr);
    if (!current) return std::unexpected(current.error());
    devmode = std::move(*current);
  }
  // Colour mode and job settings go into the blob before create_printer_dc, so the device context
  // is made from them.
  apply_color_mode(system, devmode, job.mode, kStagePrint, job.printer);
  apply_job_settings(system, devmode,
                     JobSettings{job.duplex, job.copies, job.orientation, job.auto_select_paper},
                     job.printer);
  auto device = create_printer_dc(system, job.printer, devmode);
  if (!device) return std::unexpected(device.error());
  // Never fewer copies than asked for without a word.
  const std::int32_t copies = job.copies == 0 ? 1 : job.copies;
  if (device->max_copies && copies > *device->max_copies) {
    return std::unexpected(copies_over_limit_message(copies, *device->max_copies));
  }

  std::optional<int> job_id;
  {
    auto document = seal_job_document(job.bytes, job.password);
    if (!document) {
      return std::unexpected(
          Message(std::string(kPdfReadFailed)).with_message("detail", Message::unexpected(std::move(document.error()))));
    }
    // Swapping with an empty vector releases the storage itself, which clear() would keep.
    std::vector<std::uint8_t>().swap(job.bytes);
    auto count = jobs.page_count(*document);
    if (!count) return std::unexpected(job_error_message(count.error(), kPrintFailures));
    // This is checked after the page count, so an unreadable document is reported first.
    if (device->caps.horzres < 1 || device->caps.vertres < 1 || !device->paper)
      return failure(kPaperSizeFailed);

    // A document without pages prints nothing and sends no job.
    if (auto span = print_page_span(*count, job.pages)) {
      auto stream = system.start_job(
          JobTicket{job.printer, job.title, job_options(device->settings), device->paper});
      if (!stream) return std::unexpected(failed_with(kStartJobFailed, stream.error()));
      RenderBuffer buffer;
      // Pages go in ascending order, first to last inclusive, and the first failing page ends the
      // job.
      for (std::uint32_t i = span->first; i <= span->last; ++i) {
        if (auto printed = print_page(jobs, *document, i, job, *device, **stream, buffer); !printed) {
          return std::unexpected(printed.error());  // the stream goes, and cancels the job
        }
      }
      // The id is read only after finish succeeds; on an early return the stream's destruction
      // cancels the job.
      if (auto finished = (*stream)->finish(); !finished) return failure(kPrintFailed);
      job_id = (*stream)->id();
    }
  }

  // This also runs for a document with no pages, and stores the blob with the mode and job
  // settings already applied.
  StoredPrintProfile profile{job.printer, base64_encode(devmode)};
  (job.mode == PrintMode::bw ? profiles.bw : profiles.color) = std::move(profile);
  return job_id;
}

PrintJobResult run_print_job_and_save_profiles(PrintSystem& system, HelperJobs& jobs,
                                               PrintJob job, SharedPrintProfiles& profiles) {
  // Only print jobs change the profiles, one after another.
  std::lock_guard turn(profiles.jobs);
  // The job runs on a copy so `mutex` is not held while printing. `jobs` keeps a second job from
  // copying profiles this one is about to replace.
  PrintProfiles updated;
  {
    std::lock_guard lock(profiles.mutex);
    updated = profiles.profiles;
  }
  PrintJobResult result = run_print_job(system, jobs, std::move(job), updated);
  if (result) {
    {
      std::lock_guard lock(profiles.mutex);
      profiles.profiles = updated;
    }
    // The save happens outside `mutex` but still under `jobs`, so files are written in job order.
    if (auto saved = save_print_profiles(updated); !saved) {
      std::cerr << "[print_profiles] save failed: " << saved.error() << '\n';
    }
  }
  return result;
}

}  // namespace velno::print
