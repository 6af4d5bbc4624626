#pragma once
// One image export: the folder the user named is created inside the chosen
// base folder, and a page range of the document is written into it as one
// numbered PNG or JPEG file per page, rendered with PDFium (through
// HelperJobs) at the requested resolution, which each file states. Runs on
// the export job's thread; the result is success or one message.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"
#include "export/export_request.hpp"
#include "helper_client/helper_jobs.hpp"

namespace velno {

// Indexed by ExportImagesRequest::quality_level (0 = best quality).
inline constexpr std::array<int, 5> JPEG_QUALITY_BY_LEVEL = {95, 85, 75, 65, 50};
// Deflate levels: fast (1), fast, default (6), best (9), best.
inline constexpr std::array<int, 5> PNG_COMPRESSION_BY_LEVEL = {1, 1, 6, 9, 9};

// The pages written, in ascending order whatever the order asked: `from` and
// `to` (1-based, 0 read as 1) bounded by the page count.
struct ExportPageRange {
  std::uint32_t first = 1;
  std::uint32_t last = 1;
  std::uint32_t total() const { return last - first + 1; }
  bool operator==(const ExportPageRange&) const = default;
};
// `page_count` at least 1.
ExportPageRange export_page_range(std::uint16_t page_count, std::uint32_t from, std::uint32_t to);

// The typed folder name trimmed of white space, or why it cannot be used:
// empty, or holding one of / \ : * ? " < > |, a control character, or being
// "." or "..".
std::expected<std::string, Message> check_export_folder_name(std::string_view typed);

// The pixel size of a page at `dpi`: each side ceil(points / 72 × dpi) in
// 32-bit floating point, at least 1, saturated to 32 bits.
struct ExportPixelSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool operator==(const ExportPixelSize&) const = default;
};
ExportPixelSize export_pixel_size(PageSizePt size, std::uint32_t dpi);

// "page_0007.png", "page_12345.jpg": the document's page number, at least four digits.
std::string export_image_file_name(std::uint32_t page, bool png);

// The messages of the failures that carry a reason.
Message export_err_render(Message reason);
Message export_err_png_encode(Message reason);
Message export_err_write(Message reason);

// Called before each page: its place in the range (1-based) and the range's size.
using ExportProgress = std::function<void(std::uint32_t current, std::uint32_t total)>;

// Why an export stopped, and how many page files it left in its folder.
struct ExportFailure {
  Message message;
  std::uint32_t pages_written = 0;
  // The folder name was refused (unusable, or taken): another name may do.
  bool folder_name_refused = false;
};

// The whole export of `bytes`, the document as held, opened with `password`
// (the one it was opened with; absent for a document that needs none), its
// pages drawn by `jobs`. Every
// failure ends the export at once: the files already written stay, and a
// folder the export created but wrote no page into is removed again.
std::expected<void, ExportFailure> export_page_images(HelperJobs& jobs, std::span<const std::uint8_t> bytes,
                                                      const std::optional<std::string>& password,
                                                      const ExportImagesRequest& request,
                                                      const ExportProgress& progress);

}  // namespace velno
