// Gamma, header numbers, compositing and the PNG encoding of page images.
#include <gtest/gtest.h>
#include <spng.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/protocol/display_gamma.hpp"
#include "app/protocol/number_text.hpp"
#include "app/protocol/page_png.hpp"

namespace velno {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(DisplayGamma, TableEndpointsAndShape) {
  for (const float gamma : {0.1f, 0.5f, 1.0f, 2.2f, 10.0f}) {
    const GammaTable table = build_gamma_lut(gamma);
    EXPECT_EQ(table[0], 0) << gamma;
    EXPECT_EQ(table[255], 255) << gamma;
    for (std::size_t i = 1; i < 256; ++i) ASSERT_LE(table[i - 1], table[i]) << gamma;
  }
  EXPECT_EQ(build_gamma_lut(1.0f)[128], 128);
  EXPECT_EQ(build_gamma_lut(2.2f)[128], 186);  // 255 × (128/255)^(1/2.2) + 0.5
  EXPECT_EQ(build_gamma_lut(0.5f)[128], 64);
}

TEST(DisplayGamma, Choice) {
  struct Case {
    std::optional<float> requested;
    std::optional<std::string_view> environment;
    float gamma;  // NaN compared as NaN
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1.0f},
      {2.2f, std::string_view("1.8"), 2.2f},     // the request wins
      {std::nullopt, std::string_view("1.8"), 1.8f},
      {std::nullopt, std::string_view(" 1.8"), 1.0f},  // no trimming
      {std::nullopt, std::string_view("abc"), 1.0f},
      {std::nullopt, std::string_view("\xFF"), 1.0f},
      {0.05f, std::nullopt, 0.1f},
      {50.0f, std::nullopt, 10.0f},
      {std::nullopt, std::string_view("100"), 10.0f},
      {kNan, std::nullopt, kNan},
  };
  for (const auto& c : cases) {
    const float got = choose_display_gamma(c.requested, c.environment);
    if (std::isnan(c.gamma)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, c.gamma) << c.environment.value_or("-");
    }
  }
}

TEST(DisplayGamma, CorrectionOnlyBeyondTheThreshold) {
  const std::pair<float, bool> cases[] = {{1.0f, false},   {1.0004f, false}, {0.9996f, false},
                                          {1.0005f, false}, {1.0006f, true},  {0.999f, true},
                                          {2.2f, true},     {kNan, false}};
  for (const auto& [gamma, on] : cases) EXPECT_EQ(gamma_correction(gamma).has_value(), on) << gamma;
}

TEST(HeaderNumbers, FloatText) {
  const std::pair<float, std::string_view> cases[] = {
      {612.0f, "612"},
      {595.2756f, "595.2756"},
      {841.8898f, "841.8898"},
      {0.5f, "0.5"},
      {-12.25f, "-12.25"},
      {0.0f, "0"},
      {1e-7f, "0.0000001"},
      {3e38f, "300000000000000000000000000000000000000"},
      {1.5e10f, "15000000000"},
      {kNan, "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(float_header_text(value), text) << text;
}

TEST(PageImage, CompositesOverWhite) {
  // B, G, R, A source pixels.
  const std::vector<std::uint8_t> bgra = {
      0, 0, 0, 255,       // opaque black
      10, 20, 30, 255,    // opaque colour: channels swapped to R, G, B
      0, 0, 0, 0,         // fully transparent: white
      0, 0, 128, 128,     // half-covered premultiplied red
      200, 200, 200, 100, // channel above alpha: capped at 255
      255, 255, 255, 255,
  };
  const std::vector<std::uint8_t> expected = {
      0, 0, 0, 255,  30, 20, 10, 255,  255, 255, 255, 255,
      255, 127, 127, 255,  255, 255, 255, 255,  255, 255, 255, 255,
  };
  EXPECT_EQ(composite_over_white(bgra, 3, 2, 12, std::nullopt), expected);

  const GammaTable table = build_gamma_lut(2.2f);
  const auto corrected = composite_over_white(bgra, 3, 2, 12, table);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(corrected[i], i % 4 == 3 ? 255 : table[expected[i]]) << i;
  }
}

TEST(PageImage, RowsWithPadding) {
  // Two 1-pixel rows, 8 bytes apart.
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 255, 9, 9, 9, 9, 4, 5, 6, 255};
  EXPECT_EQ(composite_over_white(bgra, 1, 2, 8, std::nullopt),
            (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PageImage, PngHoldsOnlyImageChunksAndDecodesBack) {
  constexpr std::uint32_t width = 300;
  constexpr std::uint32_t height = 200;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 31 / 7);
  const auto png = encode_rgba_png(rgba, width, height);
  ASSERT_TRUE(png.has_value()) << png.error();

  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
  std::vector<std::string> chunks;
  for (std::size_t at = 8; at + 8 <= png->size();) {
    const std::uint32_t length = be32(*png, at);
    const std::string type(png->begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png->begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (chunks.empty() || chunks.back() != type) chunks.push_back(type);
    if (type == "IHDR") {
      EXPECT_EQ(be32(*png, at + 8), width);
      EXPECT_EQ(be32(*png, at + 12), height);
      EXPECT_EQ((*png)[at + 16], 8);   // bit depth
      EXPECT_EQ((*png)[at + 17], 6);   // RGBA
      EXPECT_EQ((*png)[at + 20], 0);   // not interlaced
    }
    at += 12 + length;
  }
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  spng_ctx* ctx = spng_ctx_new(0);
  ASSERT_NE(ctx, nullptr);
  spng_set_png_buffer(ctx, png->data(), png->size());
  std::vector<std::uint8_t> decoded(rgba.size());
  EXPECT_EQ(spng_decode_image(ctx, decoded.data(), decoded.size(), SPNG_FMT_RGBA8, 0), 0);
  spng_ctx_free(ctx);
  EXPECT_EQ(decoded, rgba);
}

int append(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + length);
  return 0;
}

// The encoder's own trial of all five filters on every row.
std::vector<std::uint8_t> encode_with_library_choice(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                                     std::uint32_t height) {
  std::vector<std::uint8_t> png;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_stream(ctx, append, &png);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  spng_ctx_free(ctx);
  return png;
}

TEST(PageImage, RowFiltersChosenAsTheEncoderWould) {
  // Rows that favour each filter in turn: flat, horizontal ramps, vertical
  // ramps, diagonal gradients and noise; tall enough to be split into bands.
  constexpr std::uint32_t width = 700;
  constexpr std::uint32_t height = 900;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
      noise = noise * 1103515245u + 12345u;
      for (std::uint32_t c = 0; c < 3; ++c) {
        switch ((y / 37) % 5) {
          case 0: p[c] = 255; break;
          case 1: p[c] = static_cast<std::uint8_t>(x * (c + 1u)); break;
          case 2: p[c] = static_cast<std::uint8_t>(y * 3 + c); break;
          case 3: p[c] = static_cast<std::uint8_t>((x + y) * (c + 2u) / 3u); break;
          default: p[c] = static_cast<std::uint8_t>(noise >> (8u + 4u * c)); break;
        }
      }
      p[3] = 255;
    }
  }
  // Repeated rows of transparent black, where "none" ties with "up" at zero.
  std::fill(rgba.begin() + std::ptrdiff_t{width} * 4 * 850, rgba.begin() + std::ptrdiff_t{width} * 4 * 870, 0);
  const auto png = encode_rgba_png(rgba, width, height);
  ASSERT_TRUE(png.has_value()) << png.error();
  EXPECT_EQ(*png, encode_with_library_choice(rgba, width, height));
}

}  // namespace
}  // namespace velno
