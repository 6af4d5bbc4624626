#include "app/protocol/page_png.hpp"

#include <spng.h>

#include <memory>

namespace velno {
namespace {

// `count` BGRA pixels at `in` to RGBA over white at `out`.
void composite_pixels(const std::uint8_t* in, std::uint8_t* out, std::size_t count,
                      const std::optional<GammaTable>& gamma) {
  // min(255, c + 255 - A)
  const auto over_white = [](unsigned c, unsigned a) {
    const unsigned v = c + 255u - a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
  };
  if (gamma) {
    const GammaTable& table = *gamma;
    for (std::size_t i = 0; i < count; ++i, in += 4, out += 4) {
      const unsigned a = in[3];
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

}  // namespace

std::vector<std::uint8_t> composite_over_white(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                               std::uint32_t height, std::size_t stride,
                                               const std::optional<GammaTable>& gamma) {
  const std::size_t row = std::size_t{width} * 4;
  std::vector<std::uint8_t> rgba(row * height);
  if (stride < row || (height > 0 && bgra.size() < stride * (height - 1) + row)) return rgba;
  if (stride == row) {
    composite_pixels(bgra.data(), rgba.data(), std::size_t{width} * height, gamma);
  } else {
    for (std::uint32_t y = 0; y < height; ++y) {
      composite_pixels(bgra.data() + stride * y, rgba.data() + row * y, width, gamma);
    }
  }
  return rgba;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba_png(std::span<const std::uint8_t> rgba,
                                                                      std::uint32_t width,
                                                                      std::uint32_t height) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return std::unexpected(std::string("cannot create the encoder"));
  const auto fail = [](int code) { return std::unexpected(std::string(spng_strerror(code))); };

  std::vector<std::uint8_t> png;
  png.reserve(rgba.size() / 4 + 1024);
  int error = spng_set_png_stream(ctx.get(), append_to_vector, &png);
  if (!error) error = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  if (!error) error = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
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
  if ((error = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))) {
    return fail(error);
  }
  return png;
}

}  // namespace velno
