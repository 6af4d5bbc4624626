#pragma once
// The arithmetic of a print job: which pages it prints, at what resolution
// each is rendered, and where its image goes on the device, in the device's
// pixels from the printable area's top-left corner.
#include <cstdint>
#include <optional>

#include "print/print_job_stream.hpp"
#include "print/print_request.hpp"
#include "print/printer_facts.hpp"

namespace velno::print {

// 0-based indexes, first <= last.
struct PageSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const PageSpan&) const = default;
};

// The pages of a document of `page_count` pages that a selection prints, in
// ascending order; numbers past the end mean the last page and a range given
// backwards prints the same pages. Nothing for a document without pages.
std::optional<PageSpan> print_page_span(std::uint32_t page_count, const PageSelection& pages);

// The device's resolution limited to 72..300 dots per inch.
int render_resolution(int device_dpi);

// ceil(points / 72 × resolution) in single precision, at least 1, saturated
// to the unsigned 32-bit range (not a number gives 1).
std::uint32_t bitmap_extent(float points, int resolution);

struct DeviceRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const DeviceRect&) const = default;
};

// Where a rendered page image of `bitmap_width` × `bitmap_height` pixels of a
// page of `width_pt` × `height_pt` points goes: actual size at the device's
// own resolution, or fitted into the printable area; centred, then moved to
// the side `placement` names. Negative coordinates mean the image is larger
// than the printable area.
DeviceRect place_page_image(const DeviceCaps& caps, PrintScaleMode scale, PrintPlacement placement,
                            float width_pt, float height_pt, std::int32_t bitmap_width,
                            std::int32_t bitmap_height);

// The sheet in points: the paper (turned for landscape), the printable area
// and the image's box, from the device's pixels.
SheetLayout sheet_layout(const MediaEntry& paper, bool landscape, const DeviceCaps& caps,
                         const DeviceRect& image);

}  // namespace velno::print
