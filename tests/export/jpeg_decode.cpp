/*
 * Decodes a JPEG with libjpeg into a DecodedJpeg, holding the header facts and the packed pixels,
 * and lists the segment markers ahead of the scan data. libjpeg errors jump back into decode, and
 * decode_jpeg reports them as an empty optional with the message.
 */
#include "jpeg_decode.hpp"

#include "export/libjpeg_errors.hpp"

namespace velno::testing {
namespace {

bool decode(std::span<const std::uint8_t> jpeg, DecodedJpeg& out, char* message) {
  jpeg_decompress_struct cinfo;
  LibjpegErrors error;
  cinfo.err = use_libjpeg_errors(error);
  // libjpeg errors long-jump back here, so the message is copied and the decompressor is destroyed
  // before returning false.
  if (setjmp(error.jump) != 0) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  out.width = cinfo.image_width;
  out.height = cinfo.image_height;
  out.components = cinfo.num_components;
  out.restart_interval = cinfo.restart_interval;
  for (int c = 0; c < cinfo.num_components; ++c) {
    out.sampling.emplace_back(cinfo.comp_info[c].h_samp_factor, cinfo.comp_info[c].v_samp_factor);
  }
  // This forces one grey or three RGB bytes per pixel, which row and pixels assume.
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::size_t row =
      std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
  out.pixels.resize(row * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {out.pixels.data() + row * cinfo.output_scanline};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> jpeg, std::string* error) {
  DecodedJpeg out;
  char message[JMSG_LENGTH_MAX] = {};
  if (!decode(jpeg, out, message)) {
    if (error) *error = message;
    return std::nullopt;
  }
  return out;
}

std::vector<std::uint8_t> jpeg_markers(std::span<const std::uint8_t> jpeg) {
  std::vector<std::uint8_t> markers;
  if (jpeg.size() < 2 || jpeg[0] != 0xFF) return markers;
  markers.push_back(jpeg[1]);
  std::size_t at = 2;
  // The loop needs a 0xFF marker byte plus two length bytes; otherwise it stops.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    markers.push_back(marker);
    if (marker == 0xDA) break;
    // The big-endian length counts itself but not the marker, so SOI then APP0 of length 16 puts
    // the next marker at 2+2+16=20.
    at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return markers;
}

}  // namespace velno::testing
