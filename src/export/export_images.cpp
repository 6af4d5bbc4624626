/*
 * Runs one image export from start to end. The typed folder name is checked and created
 * exclusively under the base folder, the document is sealed for the helper jobs and its pages are
 * counted, and the requested range and resolution are bounded. Each page is then rendered by
 * HelperJobs into one RenderBuffer reused across pages, encoded as PNG or JPEG with its resolution
 * and a colour profile, and written as a new file. The first failure stops the export with the
 * pages written so far, and a scope guard removes the created folder when no page was written.
 */
#include "export/export_images.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/blank_text.hpp"
#include "base/file_name_rules.hpp"
#include "base/page_values.hpp"
#include "base/system_error_message.hpp"
#include "base/fit_size.hpp"
#include "export/jpeg_encoder.hpp"
#include "export/srgb_icc.hpp"
#include "image/png_encoder.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;

// The new folder, created exclusively: a name already taken (also by a file,
// or one that appeared a moment ago) is refused.
std::expected<fs::path, ExportFailure> create_target_folder(const fs::path& base_dir,
                                                            const std::string& name) {
  const fs::path target = base_dir / name;
  std::error_code ec;
  // symlink_status is used so that a link, even a dangling one, counts as a taken name instead of
  // being followed.
  const fs::file_status status = fs::symlink_status(target, ec);
  const ExportFailure taken{Message("rt.folder_exists_rename"), 0, true};
  if (!ec && fs::exists(status)) return std::unexpected(taken);
  const bool created = fs::create_directory(target, ec);
  // A file or link made under this name after the check ends up here and counts as taken.
  if (ec == std::errc::file_exists) return std::unexpected(taken);
  if (ec) {
    Message system = system_error_message(ec.value());
    // The system text is nested without its own detail; the English detail, with the path, is
    // attached to the outer message.
    system.detail.clear();
    return std::unexpected(ExportFailure{Message("rt.folder_create_failed_detail")
                                             .with_message("detail", Message("detail.cannot_create_path")
                                                                         .with_path("path", target.string())
                                                                         .with_message("system", std::move(system)))
                                             .with_detail("cannot create " + target.string() + ": " + ec.message())});
  }
  // create_directory reports false without an error when a folder of that name appeared after the
  // check.
  if (!created) return std::unexpected(taken);
  return target;
}

// How the export tells a PDFium call's failure.
constexpr JobErrorKeys kExportFailures{"", "rt.pdf_read_failed_detail_alt", "rt.page_get_failed_detail",
                                       "rt.render_failed_detail"};

// The page's file bytes, or the failure's message.
std::expected<std::vector<std::uint8_t>, Message> encode_page(
    const BitmapPixels& bitmap, const ExportImagesRequest& request, std::size_t level, std::uint32_t dpi) {
  const auto width = static_cast<std::uint32_t>(bitmap.width);
  const auto height = static_cast<std::uint32_t>(bitmap.height);
  if (request.png) {
    PngPixels pixels;
    pixels.bytes = bitmap.bytes;
    pixels.width = width;
    pixels.height = height;
    pixels.stride = static_cast<std::size_t>(bitmap.stride);
    // Grayscale selects a grey conversion of the BGRA pixels and leaves out the sRGB marking.
    pixels.input = request.grayscale ? PngInput::bgra_on_white_grey : PngInput::bgra_on_white;
    pixels.dots_per_inch = dpi;
    pixels.srgb = !request.grayscale;
    auto png = encode_png(pixels, PNG_COMPRESSION_BY_LEVEL[level]);
    if (!png) return std::unexpected(export_err_png_encode(encoder_failure(std::move(png.error()))));
    return std::move(*png);
  }
  JpegPixels pixels;
  pixels.bytes = bitmap.bytes;
  pixels.width = width;
  pixels.height = height;
  pixels.stride = static_cast<std::size_t>(bitmap.stride);
  pixels.input = request.grayscale ? JpegInput::bgra_on_white_grey : JpegInput::bgra_on_white;
  // dpi arrives here clamped to 72..600, so it fits the 16-bit JPEG density field.
  pixels.dots_per_inch = static_cast<std::uint16_t>(dpi);
  auto jpeg = encode_jpeg(pixels, JPEG_QUALITY_BY_LEVEL[level]);
  if (!jpeg) {
    return std::unexpected(
        Message("rt.jpeg_encode_failed_detail").with_message("detail", encoder_failure(std::move(jpeg.error()))));
  }
  // The ICC profile is inserted into the already encoded JPEG: the grey profile for grayscale
  // output, sRGB otherwise.
  return insert_jpeg_icc_app2(*jpeg, request.grayscale ? grey_icc_profile() : srgb_icc_profile());
}

std::expected<void, Message> write_page_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  auto written = create_new_file(path, bytes);
  if (written) return {};
  // A failure while writing and a failure to create the file get different outer messages.
  if (written.error().writing) return std::unexpected(export_err_write(std::move(written.error().message)));
  return std::unexpected(
      Message("rt.file_create_failed_detail").with_message("detail", std::move(written.error().message)));
}

// Where a page of `size` is drawn at `dpi`, or why it is not.
std::expected<RenderTarget, HelperJobError> export_target(PageSizePt size, std::uint32_t dpi,
                                                          const ExportImagesRequest& request, RenderBuffer& buffer) {
  const auto refused = [](Message message) {
    return std::unexpected(HelperJobError{HelperJobError::Stage::done, std::move(message)});
  };
  // Example: a 612 × 792 pt page at 300 dpi is 2550 × 3300 pixels.
  const ExportPixelSize pixels = export_pixel_size(size, dpi);
  // Refused before rendering: a JPEG side is at most kJpegMaxDimension pixels.
  if (!request.png && (pixels.width > kJpegMaxDimension || pixels.height > kJpegMaxDimension)) {
    return refused(Message("rt.jpeg_encode_failed_detail")
                       .with_message("detail", Message::unexpected("the page image is " +
                                                                   pixel_size_text(pixels.width, pixels.height) +
                                                                   "; JPEG allows at most " +
                                                                   std::to_string(kJpegMaxDimension) + " a side")));
  }
  // PDFium takes the sizes and the row length as int.
  constexpr std::uint32_t kMostWidth = 0x7FFFFFFF / 4;
  // 0x7FFFFFFF / 4 is 536870911, the widest row whose 4-byte pixels still give a stride that fits
  // in int.
  if (pixels.width > kMostWidth || pixels.height > 0x7FFFFFFF) {
    return refused(export_err_render(
        Message::unexpected("a page image of " + pixel_size_text(pixels.width, pixels.height) + " is too large")));
  }
  // The same buffer serves every page of the export; the target it returns gives the width, height
  // and stride actually drawn.
  auto target = buffer.reserve(pixels.width, pixels.height);
  if (!target) return refused(export_err_render(std::move(target.error())));
  return *target;
}

// One page: rendered, encoded and written; the failure's message otherwise.
std::expected<void, Message> export_one_page(HelperJobs& jobs, const JobDocument& document,
                                                 std::uint32_t page_number, std::uint32_t dpi,
                                                 const ExportImagesRequest& request, const fs::path& folder,
                                                 RenderBuffer& buffer) {
  RenderTarget drawn;
  // page_number is 1-based here, while render_page takes a 0-based index.
  auto rendered = jobs.render_page(
      document, page_number - 1, RenderMode::with_forms, false,
      [&](const PageFacts& facts) -> std::expected<std::optional<RenderTarget>, HelperJobError> {
        auto target = export_target(facts.size, dpi, request, buffer);
        if (!target) return std::unexpected(std::move(target.error()));
        // Saved so that encoding after the render knows the size and stride the callback chose.
        drawn = *target;
        return drawn;
      });
  if (!rendered) return std::unexpected(job_error_message(rendered.error(), kExportFailures));
  const BitmapPixels pixels{buffer.pixels(), static_cast<int>(drawn.width), static_cast<int>(drawn.height),
                            static_cast<int>(drawn.stride)};
  // A quality_level above 4 is read as 4, the last entry of both quality tables.
  auto file = encode_page(pixels, request, std::min<std::size_t>(request.quality_level, 4), dpi);
  if (!file) return std::unexpected(std::move(file.error()));
  return write_page_file(folder / export_image_file_name(page_number, request.png), *file);
}

}  // namespace

ExportPageRange export_page_range(std::uint16_t page_count, std::uint32_t from, std::uint32_t to) {
  const std::uint32_t f = std::max<std::uint32_t>(from, 1);
  const std::uint32_t t = std::max<std::uint32_t>(to, 1);
  const std::uint32_t n = page_count;
  // Example with 5 pages: 0 and 7 give 1..5, 9 and 3 give 3..5, and 8 and 9 give 5..5.
  return ExportPageRange{std::min(n, std::min(f, t)), std::min(n, std::max(f, t))};
}

std::expected<std::string, Message> check_export_folder_name(std::string_view typed) {
  const std::string_view name = trim_white_space(typed);
  // Trimming first means a name of only spaces is reported as missing, not as invalid.
  if (name.empty()) return std::unexpected(Message("rt.folder_name_required"));
  if (is_refused_file_name(name)) return std::unexpected(Message("rt.folder_name_invalid_chars"));
  return std::string(name);
}

ExportPixelSize export_pixel_size(PageSizePt size, std::uint32_t dpi) {
  const auto scale = static_cast<float>(dpi);
  // Example: 612 × 792 pt at 150 dpi gives 8.5 × 150 = 1275 by 11 × 150 = 1650 pixels; a zero-size
  // page still gives 1 × 1.
  const float width = std::fmax(std::ceil(size.width / 72.0f * scale), 1.0f);
  const float height = std::fmax(std::ceil(size.height / 72.0f * scale), 1.0f);
  return ExportPixelSize{saturating_u32(width), saturating_u32(height)};
}

std::string export_image_file_name(std::uint32_t page, bool png) {
  char name[32];
  // %04u pads to four digits, so 7 gives page_0007; the 32-character buffer holds any 32-bit page
  // number.
  std::snprintf(name, sizeof name, "page_%04u.%s", static_cast<unsigned>(page),
                png ? "png" : "jpg");
  return name;
}

Message export_err_render(Message reason) {
  return Message("rt.render_failed_detail").with_message("detail", std::move(reason));
}
Message export_err_png_encode(Message reason) {
  return Message("rt.png_encode_failed_detail").with_message("detail", std::move(reason));
}
Message export_err_write(Message reason) {
  return Message("rt.write_failed_detail").with_message("detail", std::move(reason));
}

std::expected<void, ExportFailure> export_page_images(HelperJobs& jobs, std::span<const std::uint8_t> bytes,
                                                      const std::optional<std::string>& password,
                                                      const ExportImagesRequest& request,
                                                      const ExportProgress& progress) {
  auto name = check_export_folder_name(request.folder_name);
  // A refused name carries folder_name_refused so that the user can choose another name.
  if (!name) return std::unexpected(ExportFailure{std::move(name.error()), 0, true});
  auto folder = create_target_folder(request.base_dir, *name);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // A folder left without a page, whatever ended the export (also an
  // exception), would only refuse the same name on the next try. Only an
  // empty folder is removed.
  std::uint32_t written = 0;
  // The guard holds references, so at scope exit it sees the final count, whichever return or
  // exception ended the export.
  struct RemoveIfEmpty {
    const fs::path& folder;
    const std::uint32_t& written;
    ~RemoveIfEmpty() {
      std::error_code ignored;
      // The folder is removed only when no page was written, and a failure to remove it is
      // ignored.
      if (written == 0) fs::remove(folder, ignored);
    }
  } remove_if_empty{*folder, written};
  // Captures written by reference, so each failure reports the pages finished before it.
  const auto stop = [&written](Message message) {
    return std::unexpected(ExportFailure{std::move(message), written});
  };

  auto document = seal_job_document(bytes, password);
  if (!document) {
    return stop(Message("rt.pdf_read_failed_detail_alt").with_message("detail", Message::unexpected(std::move(document.error()))));
  }
  auto count = jobs.page_count(*document);
  if (!count) return stop(job_error_message(count.error(), kExportFailures));
  // A document without pages is a failure here; export_page_range needs a count of at least 1.
  if (*count == 0) return stop(Message("rt.pdf_no_pages"));

  const ExportPageRange range = export_page_range(*count, request.from, request.to);
  // Example: 50 dpi becomes 72, and 1200 becomes 600.
  const std::uint32_t dpi = std::clamp<std::uint32_t>(request.dpi, 72, 600);
  RenderBuffer buffer;
  for (std::uint32_t page = range.first; page <= range.last; ++page) {
    // For range 3..5 the progress calls are (1, 3), (2, 3) and (3, 3), each made before its page.
    if (progress) progress(page - range.first + 1, range.total());
    auto done = export_one_page(jobs, *document, page, dpi, request, *folder, buffer);
    if (!done) return stop(std::move(done.error()));
    // A page is counted only after its file is written, so a page that failed is never counted.
    ++written;
  }
  return {};
}

}  // namespace velno
