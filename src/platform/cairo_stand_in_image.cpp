/*
 * Decodes PNG bytes into a cairo image surface by feeding cairo's PNG stream reader from a span
 * through read_png, then wraps the surface in a CairoStandInImage; any decoding failure gives a
 * null pointer.
 */
#include "platform/cairo_stand_in_image.hpp"

#include <cstring>

namespace velno::platform {
namespace {

struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // `at` never exceeds the size, so the subtraction cannot wrap; a short read fails the decode.
  if (reader->bytes.size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<const StandInImage> decode_stand_in_image(std::span<const std::uint8_t> png) {
  PngReader reader{png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_png, &reader);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::make_shared<CairoStandInImage>(surface);
}

}  // namespace velno::platform
