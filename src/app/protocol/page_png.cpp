/*
 * Turns a rendered BGRA bitmap into PNG bytes in two steps. composite_over_white flattens it onto
 * white as opaque RGBA, through an optional gamma table. encode_rgba_png then writes the image
 * with libspng row by row, setting the filter chosen for each row before that row is encoded, into
 * a growing vector through append_to_vector.
 */
#include "app/protocol/page_png.hpp"

#include <spng.h>

#include <memory>

#include "app/protocol/row_bands.hpp"
#include "app/protocol/row_filters.hpp"

namespace velno {
namespace {

// `count` BGRA pixels at `in` to RGBA over white at `out`.
void composite_pixels(const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                      const std::optional<GammaTable>& gamma) {
  // min(255, c + 255 - A)
  const auto over_white = [](unsigned c, unsigned a) {
    // For example, c 100 with a 128 gives 227, and c 200 with a 100 gives 355, clamped to 255; a
    // fully opaque pixel keeps its colour.
    const unsigned v = c + 255u - a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
  };
  if (gamma) {
    const GammaTable& table = *gamma;
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
      const unsigned a = in[3];
      // Channels are swapped out of BGRA order and gamma is looked up after compositing; the alpha
      // is always opaque.
      out[0] = table[over_white(in[2], a)];
      out[1] = table[over_white(in[1], a)];
      out[2] = table[over_white(in[0], a)];
      out[3] = 255;
    }
  } else {
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
      const unsigned a = in[3];
      out[0] = over_white(in[2], a);
      out[1] = over_white(in[1], a);
      out[2] = over_white(in[0], a);
      out[3] = 255;
    }
  }
}

// Appends what the encoder writes to the vector behind `user`.
int append_to_vector(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + length);
  return 0;
}

// The encoder's option value that allows exactly this filter.
int filter_choice(RowFilter filter) {
  switch (filter) {
    case RowFilter::none: return SPNG_FILTER_CHOICE_NONE;
    case RowFilter::sub: return SPNG_FILTER_CHOICE_SUB;
    case RowFilter::up: return SPNG_FILTER_CHOICE_UP;
    case RowFilter::average: return SPNG_FILTER_CHOICE_AVG;
    case RowFilter::paeth: return SPNG_FILTER_CHOICE_PAETH;
  }
  // Reached only for a value outside the enum, which then lets the encoder try every filter.
  return SPNG_FILTER_CHOICE_ALL;
}

}  // namespace

std::vector<std::uint8_t> composite_over_white(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                               std::uint32_t height, std::size_t stride,
                                               const std::optional<GammaTable>& gamma) {
  const std::size_t row = std::size_t{width} * 4;
  std::vector<std::uint8_t> rgba(row * height);
  // Too small a stride or buffer returns the zero-filled image instead of reading past the input.
  // The last row needs only its own bytes: width 100, stride 512 and height 3 need 512*2 + 400 =
  // 1424 bytes.
  if (stride < row || (height > 0 && bgra.size() < stride * (height - 1) + row)) return rgba;
  // Each band writes only its own rows of the output, so bands never share bytes.
  for_each_row_band(height, row, [&](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t y = first; y < last; ++y) {
      composite_pixels(bgra.data() + stride * y, rgba.data() + row * y, width, gamma);
    }
  });
  return rgba;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(std::span<const std::uint8_t> rgba,
                                                                      std::uint32_t width,
                                                                      std::uint32_t height) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return std::unexpected(std::string("cannot create the encoder"));
  const auto fail = [](int code) { return std::unexpected(std::string(spng_strerror(code))); };

  std::vector<std::uint8_t> png;
  // Capacity is a guess of a quarter of the raw size plus room for headers; the vector grows past
  // it as needed.
  png.reserve(rgba.size() / 4 + 1024);
  int error = spng_set_png_stream(ctx.get(), append_to_vector, &png);
  if (!error) error = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  if (error) return fail(error);

  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  ihdr.compression_method = 0;
  ihdr.filter_method = SPNG_FILTER_NONE;
  ihdr.interlace_method = SPNG_INTERLACE_NONE;
  if ((error = spng_set_ihdr(ctx.get(), &ihdr))) return fail(error);
  const std::size_t row_bytes = std::size_t{width} * 4;
  if (rgba.size() < row_bytes * height) return std::unexpected(std::string("the image is shorter than its size"));

  // The filters are chosen here, in parallel; the encoder then applies one
  // filter per row, which is much faster than its own trial of all five.
  const std::vector<RowFilter> filters = choose_row_filters(rgba, width, height);
  // With no image given, progressive mode takes each row separately, so the filter option can
  // change between rows.
  error = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  for (std::uint32_t y = 0; !error && y < height; ++y) {
    error = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, filter_choice(filters[y]));
    if (!error) error = spng_encode_row(ctx.get(), rgba.data() + row_bytes * y, row_bytes);
  }
  // Encoding the last row returns SPNG_EOI, so that value means success; a loop that ended with no
  // error never finished the image and is reported as an internal error.
  if (error != SPNG_EOI) return fail(error ? error : SPNG_EINTERNAL);
  return png;
}

}  // namespace velno
