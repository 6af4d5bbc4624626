#include "print/print_job.hpp"

#include <climits>
#include <iostream>
#include <mutex>

#include "app/base64.hpp"
#include "engine/pdfium_instance.hpp"
#include "print/destination_settings.hpp"
#include "print/page_placement.hpp"
#include "print/print_ticket.hpp"
#include "print/printer_devices.hpp"
#include "print/settings_rules.hpp"

namespace velno::print {
namespace {

std::unexpected<std::string> failure(std::string_view prefix, std::string_view detail = {}) {
  return std::unexpected(std::string(prefix) + std::string(detail));
}

std::string sheet_failure(const platform::JobError& error) {
  if (error.stage == platform::JobError::Stage::sending) return std::string(kPrintFailed);
  return std::string(kRenderFailedPrefix) + error.message;
}

// One page rendered into the job's next image and placed on its sheet.
std::expected<void, std::string> print_page(const PdfiumInstance& pdfium,
                                            const PdfiumDocument& document, std::uint32_t index,
                                            const PrintJob& job, const PrinterDevice& device,
                                            platform::PrintJobStream& stream) {
  auto page = pdfium.load_page(document, index);
  if (!page) return failure(kPageFailedPrefix, page.error().message());
  const PageSizePt size = pdfium.page_size_pt(*page);
  const DeviceCaps& caps = device.caps;
  const std::uint32_t bw = bitmap_extent(size.width, render_resolution(caps.logpixels_x));
  const std::uint32_t bh = bitmap_extent(size.height, render_resolution(caps.logpixels_y));
  if (bw > INT_MAX / 4 || bh > INT_MAX) {
    return failure(kRenderFailedPrefix, "a page image of " + std::to_string(bw) + " x " +
                                            std::to_string(bh) + " pixels is too large");
  }
  const int width = static_cast<int>(bw);
  const int height = static_cast<int>(bh);
  auto buffer = stream.image_buffer(width, height);
  if (!buffer) return std::unexpected(sheet_failure(buffer.error()));
  auto bitmap = pdfium.render_page_into(*page, width, height, buffer->pixels, buffer->stride);
  if (!bitmap) return failure(kRenderFailedPrefix, bitmap.error().message());
  const BitmapPixels pixels = pdfium.bitmap_pixels(*bitmap);
  const DeviceRect place = place_page_image(caps, job.scale_mode, job.placement, size.width,
                                            size.height, pixels.width, pixels.height);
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

PrintJobResult run_print_job(platform::PrintSystem& system, PrintJob job, PrintProfiles& profiles) {
  DevMode devmode;
  if (job.devmode) {
    devmode = std::move(*job.devmode);
  } else {
    auto current = get_printer_devmode(system, job.printer, nullptr);
    if (!current) return std::unexpected(current.error());
    devmode = std::move(*current);
  }
  apply_color_mode(system, devmode, job.mode, kStagePrint, job.printer);
  apply_job_settings(system, devmode,
                     JobSettings{job.duplex, job.copies, job.orientation, job.auto_select_paper},
                     job.printer);
  auto device = create_printer_dc(system, job.printer, devmode);
  if (!device) return std::unexpected(device.error());

  std::optional<int> job_id;
  {
    auto pdfium = load_pdfium_bindings();
    if (!pdfium) return std::unexpected(pdfium.error());
    auto document = pdfium->open_document_from_bytes(std::move(job.bytes), job.password);
    if (!document) return failure(kPdfReadFailedPrefix, document.error().message());
    if (device->caps.horzres < 1 || device->caps.vertres < 1 || !device->paper)
      return failure(kPaperSizeFailed);

    // A document without pages prints nothing and sends no job.
    if (auto span = print_page_span(pdfium->page_count(*document), job.pages)) {
      auto stream = system.start_job(platform::JobTicket{
          job.printer, job.title, job_options(device->settings), device->paper});
      if (!stream) return failure(kStartJobFailedPrefix, stream.error());
      for (std::uint32_t i = span->first; i <= span->last; ++i) {
        if (auto printed = print_page(*pdfium, *document, i, job, *device, **stream); !printed) {
          return std::unexpected(printed.error());  // the stream goes, and cancels the job
        }
      }
      if (auto finished = (*stream)->finish(); !finished) return failure(kPrintFailed);
      job_id = (*stream)->id();
    }
  }

  StoredPrintProfile profile{job.printer, base64_encode(devmode)};
  (job.mode == PrintMode::bw ? profiles.bw : profiles.color) = std::move(profile);
  return job_id;
}

PrintJobResult run_print_job_and_save_profiles(platform::PrintSystem& system, PrintJob job,
                                               SharedPrintProfiles& profiles) {
  // Only print jobs change the profiles, one after another.
  std::lock_guard turn(profiles.jobs);
  PrintProfiles updated;
  {
    std::lock_guard lock(profiles.mutex);
    updated = profiles.profiles;
  }
  PrintJobResult result = run_print_job(system, std::move(job), updated);
  if (result) {
    {
      std::lock_guard lock(profiles.mutex);
      profiles.profiles = updated;
    }
    if (auto saved = save_print_profiles(updated); !saved) {
      std::cerr << "[print_profiles] save failed: " << saved.error() << '\n';
    }
  }
  return result;
}

}  // namespace velno::print
