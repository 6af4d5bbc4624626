#include "export/jpeg_encoder.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "export/libjpeg_errors.hpp"
#include "image/pixel_over_white.hpp"
#include "image/pixel_rows.hpp"
#include "image/worker_pool.hpp"

// After jpeglib.h, which libjpeg_errors.hpp brings in.
#include <jerror.h>

namespace velno {
namespace {

constexpr std::uint32_t kMcuRows = 8;             // rows of one MCU at 4:4:4 and in grey
constexpr std::size_t kStripBytes = 1024 * 1024;  // input bytes a strip aims at
constexpr std::size_t kStripsPerThread = 4;       // at most, for an even load
constexpr std::uint32_t kRowsAtOnce = 16;         // rows converted and handed to libjpeg at once
constexpr unsigned kMaxRestartInterval = 65535;   // MCUs; the DRI field is 16 bits

// ---- One strip through libjpeg ---------------------------------------------
// Everything here is plain data: libjpeg's errors leave encode_strip by
// longjmp (libjpeg_errors.hpp), which must not skip a destructor.

// The encoded bytes grow in a buffer of ours (malloc'd), so that an error
// part-way leaves nothing behind that the caller cannot free.
struct Destination {
  jpeg_destination_mgr manager;  // first, as above
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t used;
};

void init_destination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = d->capacity;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  const std::size_t grown = d->capacity * 2;
  auto* bigger = static_cast<unsigned char*>(std::realloc(d->buffer, grown));
  if (bigger == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  d->buffer = bigger;
  d->manager.next_output_byte = bigger + d->capacity;
  d->manager.free_in_buffer = grown - d->capacity;
  d->capacity = grown;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->used = d->capacity - d->manager.free_in_buffer;
}

struct Strip {
  const JpegPixels* pixels;
  std::size_t stride;
  std::uint32_t first;  // rows [first, last)
  std::uint32_t last;
  int quality;
  unsigned restart_interval;  // MCUs; 0: none
  std::uint8_t* scratch;      // kRowsAtOnce converted rows
  Destination out;            // its buffer is the caller's to free
  char message[JMSG_LENGTH_MAX];
};

bool grey_output(const JpegPixels& pixels) { return pixels.input == JpegInput::bgra_on_white_grey; }

bool encode_strip(Strip& strip) noexcept {
  jpeg_compress_struct cinfo;
  LibjpegErrors error;
  cinfo.err = use_libjpeg_errors(error);
  if (setjmp(error.jump) != 0) {
    std::memcpy(strip.message, error.message, sizeof strip.message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  strip.out.manager.init_destination = init_destination;
  strip.out.manager.empty_output_buffer = empty_output_buffer;
  strip.out.manager.term_destination = term_destination;
  cinfo.dest = &strip.out.manager;

  const JpegPixels& pixels = *strip.pixels;
  const bool grey = grey_output(pixels);
  cinfo.image_width = pixels.width;
  cinfo.image_height = strip.last - strip.first;
  cinfo.input_components = grey ? 1 : 4;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, strip.quality, TRUE);
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.restart_interval = strip.restart_interval;
  if (pixels.dots_per_inch != 0) {
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = pixels.dots_per_inch;
    cinfo.Y_density = pixels.dots_per_inch;
  }
  jpeg_start_compress(&cinfo, TRUE);

  const std::size_t width = pixels.width;
  const std::size_t row_bytes = width * (grey ? 1 : 4);
  JSAMPROW rows[kRowsAtOnce];
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint32_t y = strip.first + cinfo.next_scanline;
    const std::uint32_t n = std::min(kRowsAtOnce, strip.last - y);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* in = pixels.bytes.data() + strip.stride * (y + i);
      std::uint8_t* out = strip.scratch + row_bytes * i;
      if (grey) {
        bgra_on_white_grey_row(in, out, width);
      } else if (bgra_row_opaque(in, width)) {
        // Read as it is (libjpeg never writes to its input rows).
        out = const_cast<std::uint8_t*>(in);
      } else {
        bgra_on_white_bgrx_row(in, out, width);
      }
      rows[i] = out;
    }
    jpeg_write_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// ---- Joining strips ----------------------------------------------------------

struct StripLayout {
  std::size_t scan_data = 0;     // where the entropy-coded data starts
  std::size_t frame_height = 0;  // where the frame header's height field is
};

// The segments of one strip's file, up to its scan's data.
std::expected<StripLayout, std::string> read_layout(const unsigned char* bytes, std::size_t size) {
  StripLayout layout;
  std::size_t at = 2;  // after SOI
  bool frame = false;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) break;
    const unsigned marker = bytes[at + 1];
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (marker == 0xC0) {
      layout.frame_height = at + 5;
      frame = true;
    }
    at += 2 + length;
    if (marker == 0xDA) {
      if (!frame || at + 2 > size || bytes[size - 2] != 0xFF || bytes[size - 1] != 0xD9) break;
      layout.scan_data = at;
      return layout;
    }
  }
  return std::unexpected(std::string("the encoder wrote an unexpected file layout"));
}

std::uint32_t rows_per_strip(const JpegPixels& pixels, std::size_t concurrency) {
  const std::size_t total = std::size_t{pixels.width} * 4 * pixels.height;
  if (concurrency <= 1) return pixels.height;
  const std::size_t strips = std::clamp<std::size_t>((total + kStripBytes - 1) / kStripBytes, 1,
                                                     concurrency * kStripsPerThread);
  return static_cast<std::uint32_t>((pixels.height + strips - 1) / strips);
}

// Strip rows as encoded: whole MCU rows, each strip within the longest
// restart interval; all rows when one strip holds them.
std::uint32_t strip_rows_for(const JpegPixels& pixels, std::uint32_t wanted) {
  if (wanted >= pixels.height) return pixels.height;
  const std::uint32_t mcus_per_row = (pixels.width + kMcuRows - 1) / kMcuRows;
  const std::uint32_t most_mcu_rows = std::max(1u, kMaxRestartInterval / mcus_per_row);
  const std::uint32_t mcu_rows = std::clamp((wanted + kMcuRows - 1) / kMcuRows, 1u, most_mcu_rows);
  return std::min(pixels.height, mcu_rows * kMcuRows);
}

std::string check(const JpegPixels& pixels, int quality) {
  if (quality < 1 || quality > 100)
    return "quality " + std::to_string(quality) + " is not 1 to 100";
  if (pixels.width == 0 || pixels.height == 0) return "the image is empty";
  if (pixels.width > kJpegMaxDimension || pixels.height > kJpegMaxDimension) {
    return "the image is " + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) +
           " pixels; JPEG allows at most " + std::to_string(kJpegMaxDimension) + " a side";
  }
  return pixel_rows_problem(pixels.bytes.size(), std::size_t{pixels.width} * 4, pixels.stride,
                            pixels.height);
}

// Frees the strips' buffers whatever happens.
struct StripSet {
  explicit StripSet(std::size_t n) : strips(new Strip[n]()), count(n) {}
  ~StripSet() {
    for (std::size_t i = 0; i < count; ++i) std::free(strips[i].out.buffer);
  }
  StripSet(const StripSet&) = delete;
  StripSet& operator=(const StripSet&) = delete;
  std::unique_ptr<Strip[]> strips;
  std::size_t count;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const JpegPixels& pixels,
                                                                  int quality,
                                                                  const JpegStripOptions& options) {
  if (std::string problem = check(pixels, quality); !problem.empty())
    return std::unexpected(std::move(problem));
  try {
    WorkerPool& pool = options.pool != nullptr ? *options.pool : shared_worker_pool();
    const std::size_t stride = pixels.stride != 0 ? pixels.stride : std::size_t{pixels.width} * 4;
    const std::uint32_t strip_rows = strip_rows_for(
        pixels,
        options.strip_rows != 0 ? options.strip_rows : rows_per_strip(pixels, pool.concurrency()));
    const std::size_t count = (pixels.height + std::size_t{strip_rows} - 1) / strip_rows;
    const unsigned restart =
        count == 1 ? 0u : strip_rows / kMcuRows * ((pixels.width + kMcuRows - 1) / kMcuRows);
    const std::size_t components = grey_output(pixels) ? 1 : 3;

    StripSet set(count);
    for (std::size_t i = 0; i < count; ++i) {
      Strip& s = set.strips[i];
      s.pixels = &pixels;
      s.stride = stride;
      s.first = static_cast<std::uint32_t>(i * strip_rows);
      s.last = std::min<std::uint32_t>(pixels.height, s.first + strip_rows);
      s.quality = quality;
      s.restart_interval = restart;
      // A first guess at the size; the buffer grows as needed.
      s.out.capacity = std::size_t{pixels.width} * (s.last - s.first) * components / 8 + 16 * 1024;
      s.out.buffer = static_cast<unsigned char*>(std::malloc(s.out.capacity));
      if (s.out.buffer == nullptr) throw std::bad_alloc();
    }
    const std::size_t scratch_bytes =
        std::size_t{pixels.width} * (components == 1 ? 1 : 4) * kRowsAtOnce;
    std::vector<char> failed(count, 0);
    const std::function<void(std::size_t)> encode_one = [&](std::size_t i) {
      std::vector<std::uint8_t> scratch(scratch_bytes);
      set.strips[i].scratch = scratch.data();
      failed[i] = encode_strip(set.strips[i]) ? 0 : 1;
    };
    if (count == 1) {
      encode_one(0);
    } else {
      pool.run(count, encode_one);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (failed[i]) return std::unexpected(std::string(set.strips[i].message));
    }
    if (count == 1) {
      const Destination& out = set.strips[0].out;
      return std::vector<std::uint8_t>(out.buffer, out.buffer + out.used);
    }

    // The first strip's headers, its frame as high as the whole image, then
    // every strip's data, each ended by the next restart marker (RST0..RST7
    // in turn) and the last by EOI.
    std::vector<std::size_t> scan_data(count);
    StripLayout head_layout;
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Destination& out = set.strips[i].out;
      auto layout = read_layout(out.buffer, out.used);
      if (!layout) return std::unexpected(std::move(layout.error()));
      if (i == 0) head_layout = *layout;
      scan_data[i] = layout->scan_data;
      size += out.used - layout->scan_data;  // its data and two marker bytes
    }
    size += head_layout.scan_data;
    std::vector<std::uint8_t> jpeg(size);
    std::uint8_t* at = jpeg.data();
    const Destination& head = set.strips[0].out;
    std::memcpy(at, head.buffer, head_layout.scan_data);
    at[head_layout.frame_height] = static_cast<std::uint8_t>(pixels.height >> 8);
    at[head_layout.frame_height + 1] = static_cast<std::uint8_t>(pixels.height);
    at += head_layout.scan_data;
    for (std::size_t i = 0; i < count; ++i) {
      const Destination& out = set.strips[i].out;
      const std::size_t data = out.used - 2 - scan_data[i];
      std::memcpy(at, out.buffer + scan_data[i], data);
      at += data;
      *at++ = 0xFF;
      *at++ = i + 1 == count ? 0xD9 : static_cast<std::uint8_t>(0xD0 + i % 8);
    }
    return jpeg;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory"));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace velno
