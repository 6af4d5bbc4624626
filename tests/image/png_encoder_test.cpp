// The PNG encoder: what it writes decodes to exactly the pixels given (after
// the layout's own step), in one band and in many, at every level, with the
// row filters libspng's own adaptive choice makes; and its failures.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/i18n.hpp"
#include "image/png_encoder.hpp"
#include "image/worker_pool.hpp"
#include "png_decode.hpp"
#include "render_helper/page_png.hpp"

namespace velno {
namespace {

using testing::chunk_kinds;
using testing::decode_png;
using testing::inflate_image_data;
using testing::read_chunks;
using testing::row_filters;

// Grey input is one byte per pixel; every other layout is four.
std::size_t input_bytes(PngInput input) { return input == PngInput::grey ? 1 : 4; }
bool grey_output(PngInput input) {
  // Both grey input and BGRA flattened to grey produce a one-channel PNG.
  return input == PngInput::grey || input == PngInput::bgra_on_white_grey;
}
std::size_t output_bytes(PngInput input) { return grey_output(input) ? 1 : 4; }

// Rows that favour each filter in turn (flat, horizontal ramps, vertical
// ramps, diagonals, noise), runs of repeated rows, transparent pixels where
// the layout has alpha, and padding bytes after each row.
std::vector<std::uint8_t> make_pixels(std::uint32_t width, std::uint32_t height,
                                      std::size_t pixel_bytes, std::size_t stride) {
  // Every byte starts as 0xA5, so padding after each row's pixels holds values the encoder must
  // skip, not zeros.
  std::vector<std::uint8_t> bytes(stride * height, 0xA5);
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The pattern changes every 11 rows and cycles through 7 kinds: rows 0 to 10 are kind 0, rows
    // 11 to 21 kind 1, and row 77 is back to kind 0.
    const std::uint32_t kind = (y / 11) % 7;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &bytes[stride * y + x * pixel_bytes];
      for (std::uint32_t c = 0; c < pixel_bytes; ++c) {
        // The generator advances on every byte whatever the kind, so the noise rows are the same
        // on every run.
        noise = noise * 1103515245u + 12345u;
        std::uint8_t v = 0;
        switch (kind) {
          case 0:
            v = 255;
            break;
          case 1:
            // The cast wraps modulo 256, so ramps repeat across wide rows.
            v = static_cast<std::uint8_t>(x * (c + 1u));
            break;
          case 2:
            v = static_cast<std::uint8_t>(y * 3 + c);
            break;
          case 3:
            v = static_cast<std::uint8_t>((x + y) * (c + 2u) / 3u);
            break;
          case 4:
            v = static_cast<std::uint8_t>(noise >> 16);
            break;
          case 5:
            // The value depends only on x and c, so all 11 rows of this kind are identical.
            v = static_cast<std::uint8_t>((x / 5 + c) % 3 == 0 ? 0 : 200);
            break;  // repeated rows
          default:
            // All channels are zero here, alpha included in the four-byte layouts.
            v = 0;
            break;  // transparent black
        }
        p[c] = v;
      }
    }
  }
  return bytes;
}

// What the encoder must write for these pixels, rows packed.
std::vector<std::uint8_t> expected_pixels(const PngPixels& pixels) {
  const std::size_t in_bytes = input_bytes(pixels.input);
  // A stride of 0 means rows are packed at the input's own row size.
  const std::size_t stride = pixels.stride != 0 ? pixels.stride : pixels.width * in_bytes;
  // The tone table applies to colour and grey channels only; RGBA alpha below is copied untoned.
  const auto tone = [&](std::uint8_t v) { return pixels.tone ? (*pixels.tone)[v] : v; };
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      const std::uint8_t* p = pixels.bytes.data() + stride * y + x * in_bytes;
      switch (pixels.input) {
        case PngInput::grey:
          out.push_back(tone(p[0]));
          break;
        case PngInput::rgba:
          out.insert(out.end(), {tone(p[0]), tone(p[1]), tone(p[2]), p[3]});
          break;
        case PngInput::bgra_on_white: {
          const auto over = [&](std::uint8_t c) {
            // Laying a pixel over white adds what alpha leaves uncovered: c = 100 with alpha 128
            // gives 100 + 127 = 227, capped at 255. The BGRA channels come out as R, G, B with
            // alpha 255.
            return static_cast<std::uint8_t>(std::min(255, c + 255 - p[3]));
          };
          out.insert(out.end(), {tone(over(p[2])), tone(over(p[1])), tone(over(p[0])), 255});
          break;
        }
        case PngInput::bgra_on_white_grey: {
          const auto over = [&](std::uint8_t c) { return std::min(255, c + 255 - p[3]); };
          // Luma weights are in thousandths and the + 500 rounds to nearest, so white gives (1000
          // × 255 + 500) / 1000 = 255. The tone is applied after the grey conversion.
          const int grey = (299 * over(p[2]) + 587 * over(p[1]) + 114 * over(p[0]) + 500) / 1000;
          out.push_back(tone(static_cast<std::uint8_t>(grey)));
          break;
        }
      }
    }
  }
  return out;
}

ToneTable sample_tone() {
  // The table maps i to 255 − (i × 7 mod 256): i = 1 gives 248 and i = 37 gives 252. It is not
  // monotonic, so a tone applied twice or to the wrong channel shows in the pixels.
  ToneTable table{};
  for (int i = 0; i < 256; ++i)
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - (i * 7) % 256);
  return table;
}

// Decodes `png` and checks it against `pixels` as the encoder must have
// written them: the header, the chunks and their CRCs, and every pixel.
void expect_round_trip(const std::vector<std::uint8_t>& png, const PngPixels& pixels) {
  const auto chunks = read_chunks(png);
  ASSERT_TRUE(chunks);
  // No ancillary chunks are expected without dpi or sRGB, and the image data must form one run of
  // IDAT chunks.
  EXPECT_EQ(chunk_kinds(*chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  for (const auto& chunk : *chunks) EXPECT_TRUE(chunk.crc_ok) << chunk.type;
  // The kinds check makes the first chunk IHDR, whose 13 bytes are checked next.
  const std::vector<std::uint8_t>& ihdr = chunks->front().data;
  ASSERT_EQ(ihdr.size(), 13u);
  const bool grey = grey_output(pixels.input);
  // Width and height are big-endian, followed by bit depth 8, colour type 0 (grey) or 6 (RGBA),
  // then compression, filter and interlace all 0.
  EXPECT_EQ(ihdr, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(pixels.width >> 24),
                                             static_cast<std::uint8_t>(pixels.width >> 16),
                                             static_cast<std::uint8_t>(pixels.width >> 8),
                                             static_cast<std::uint8_t>(pixels.width),
                                             static_cast<std::uint8_t>(pixels.height >> 24),
                                             static_cast<std::uint8_t>(pixels.height >> 16),
                                             static_cast<std::uint8_t>(pixels.height >> 8),
                                             static_cast<std::uint8_t>(pixels.height), 8,
                                             static_cast<std::uint8_t>(grey ? 0 : 6), 0, 0, 0}));
  // However many bands were encoded, the IDAT data must inflate as a single zlib stream with
  // nothing after it.
  EXPECT_TRUE(inflate_image_data(*chunks).has_value()) << "one zlib stream with its Adler-32";
  const auto decoded = decode_png(png, grey);
  ASSERT_TRUE(decoded);
  // Comparing with == keeps a mismatch from printing both whole pixel buffers.
  EXPECT_TRUE(*decoded == expected_pixels(pixels));
}

struct Layout {
  const char* name;
  PngInput input;
  bool toned;
};

// Every input layout appears with and without the tone table, including both layouts that produce
// grey.
constexpr Layout kLayouts[] = {
    {"rgba", PngInput::rgba, false},
    {"grey", PngInput::grey, false},
    {"bgra on white", PngInput::bgra_on_white, false},
    {"rgba toned", PngInput::rgba, true},
    {"grey toned", PngInput::grey, true},
    {"bgra on white toned", PngInput::bgra_on_white, true},
    {"bgra on white as grey", PngInput::bgra_on_white_grey, false},
    {"bgra on white as grey toned", PngInput::bgra_on_white_grey, true},
};

TEST(PngEncoder, DecodesToThePixelsInOneBandAndMany) {
  const ToneTable tone = sample_tone();
  // 1 × 1, one column, one row, widths that are no multiple of 16 bytes, and
  // an image the size rule splits into bands.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {1, 57}, {61, 1}, {17, 13}, {5, 300}, {333, 257}, {1100, 700}};
  for (const Layout& layout : kLayouts) {
    for (const auto& [width, height] : sizes) {
      // Rows packed (a stride of 0: the input's own row size), and padded.
      for (const std::size_t padding : {0u, 3u}) {
        const std::size_t row = width * input_bytes(layout.input);
        const std::vector<std::uint8_t> bytes =
            make_pixels(width, height, input_bytes(layout.input), row + padding);
        const PngPixels pixels{bytes,        width, height, padding == 0 ? 0 : row + padding,
                               layout.input, layout.toned ? &tone : nullptr};
        // With 7-row bands the last band is shorter unless the height divides by 7; band rows
        // equal to the height give a single band.
        for (const std::uint32_t band_rows : {0u, 1u, 7u, height}) {
          SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(width) + "x" +
                       std::to_string(height) + " padding " + std::to_string(padding) +
                       " band rows " + std::to_string(band_rows));
          const auto png = encode_png(pixels, kPngFastLevel, PngBandOptions{band_rows, nullptr, {}});
          ASSERT_TRUE(png) << png.error();
          expect_round_trip(*png, pixels);
        }
      }
    }
  }
}

TEST(PngEncoder, EveryLevelAndPoolSize) {
  WorkerPool one(0), three(3);
  // Only the rgba and grey layouts run, each at all ten levels and with both pools.
  for (const Layout& layout : {kLayouts[0], kLayouts[1]}) {
    const std::vector<std::uint8_t> bytes =
        make_pixels(333, 257, input_bytes(layout.input), 333 * input_bytes(layout.input));
    const PngPixels pixels{bytes, 333, 257, 0, layout.input, nullptr};
    std::optional<std::vector<std::uint8_t>> filtered;
    for (int level = 0; level <= 9; ++level) {
      for (WorkerPool* pool : {&one, &three}) {
        SCOPED_TRACE(std::string(layout.name) + " level " + std::to_string(level) + " threads " +
                     std::to_string(pool->concurrency()));
        // Bands of 5 rows split the 257 rows into 52 bands, the last one 2 rows.
        const auto png = encode_png(pixels, level, PngBandOptions{5, pool, {}});
        ASSERT_TRUE(png) << png.error();
        expect_round_trip(*png, pixels);
        // The bands join into the same filtered rows whatever the level.
        const auto data = inflate_image_data(*read_chunks(*png));
        ASSERT_TRUE(data);
        // The first encoding becomes the reference, so every level and pool must choose the same
        // filters for the same rows.
        if (!filtered) filtered = data;
        EXPECT_TRUE(*data == *filtered);
      }
    }
    // Each row holds a filter byte plus its pixels: (333 × 4 + 1) × 257 = 342,581 bytes for rgba
    // and 334 × 257 = 85,838 for grey.
    EXPECT_EQ(filtered->size(), (333 * output_bytes(layout.input) + 1) * 257);
  }
}

// libspng's write callback appends each piece it writes to the vector passed as user; returning 0
// lets encoding go on.
int append(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  out->insert(out->end(), static_cast<std::uint8_t*>(data),
              static_cast<std::uint8_t*>(data) + length);
  return 0;
}

// libspng's own trial of all five filters on every row.
std::vector<std::uint8_t> encode_with_library_choice(const std::vector<std::uint8_t>& pixels,
                                                     std::uint32_t width, std::uint32_t height,
                                                     bool grey) {
  std::vector<std::uint8_t> png;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_stream(ctx, append, &png);
  // Level 1 with SPNG_FILTER_CHOICE_ALL makes libspng try every filter on each row; only the
  // inflated rows are compared, not the compressed bytes.
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = grey ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  // SPNG_FMT_PNG takes the rows as packed PNG samples, and SPNG_ENCODE_FINALIZE writes the closing
  // IEND.
  spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  spng_ctx_free(ctx);
  return png;
}

TEST(PngEncoder, RowFiltersChosenAsLibspngChoosesThem) {
  constexpr std::uint32_t width = 700;
  constexpr std::uint32_t height = 900;
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "rgba");
    const std::size_t row = width * (grey ? 1 : 4);
    const std::vector<std::uint8_t> bytes = make_pixels(width, height, grey ? 1 : 4, row);
    const auto theirs =
        inflate_image_data(*read_chunks(encode_with_library_choice(bytes, width, height, grey)));
    ASSERT_TRUE(theirs);
    // libspng's chosen filter byte for each of the 900 rows becomes the expectation.
    const std::vector<std::uint8_t> expected = row_filters(*theirs, row, height);
    // Every filter type occurs, so the comparison means something.
    for (std::uint8_t type = 0; type < 5; ++type) {
      EXPECT_NE(std::count(expected.begin(), expected.end(), type), 0) << int{type};
    }
    for (const std::uint32_t band_rows : {0u, 1u, 64u, height}) {
      const PngPixels pixels{bytes,  width, height, 0, grey ? PngInput::grey : PngInput::rgba,
                             nullptr};
      const auto png = encode_png(pixels, kPngFastLevel, PngBandOptions{band_rows, nullptr, {}});
      ASSERT_TRUE(png) << png.error();
      const auto ours = inflate_image_data(*read_chunks(*png));
      ASSERT_TRUE(ours);
      // The filter types must match row for row whatever the band size, including single-row bands
      // where each band starts fresh.
      EXPECT_EQ(row_filters(*ours, row, height), expected) << "band rows " << band_rows;
      // The whole filtered data must match too, so the filter choice and the filtered bytes agree,
      // not just the type bytes.
      EXPECT_TRUE(*ours == *theirs) << "the same filtered bytes";
    }
  }
}

TEST(PngEncoder, LongRunsOfRepeatedRows) {
  // Runs of repeated rows long enough to get deflate blocks of their own, in
  // the middle and at the end of the image, at widths that leave each row's
  // last copy 0, 1, 2 and 3 or more bytes long.
  const std::pair<PngInput, std::uint32_t> widths[] = {
      {PngInput::grey, 259}, {PngInput::grey, 260},          {PngInput::grey, 261},
      {PngInput::grey, 262}, {PngInput::grey, 600},          {PngInput::rgba, 65},
      {PngInput::rgba, 130}, {PngInput::bgra_on_white, 1000}};
  constexpr std::uint32_t height = 1300;
  for (const auto& [input, width] : widths) {
    const std::size_t row = width * input_bytes(input);
    std::vector<std::uint8_t> bytes = make_pixels(width, height, input_bytes(input), row);
    for (std::uint32_t y = 0; y < height; ++y) {
      // Rows 0 to 9 stay themselves, rows 10 to 609 copy row 9 (600 identical rows), rows 610 to
      // 619 stay themselves, and rows 620 to 1299 copy row 619 to the end. Copying forward works
      // because every source row is already final.
      const std::uint32_t source = y < 10 ? y : y < 610 ? 9 : y < 620 ? y : 619;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(row * source), row,
                  bytes.begin() + static_cast<std::ptrdiff_t>(row * y));
    }
    const PngPixels pixels{bytes, width, height, 0, input, nullptr};
    // Bands of 300 rows split each long run across band boundaries.
    for (const std::uint32_t band_rows : {0u, 300u, height}) {
      SCOPED_TRACE(std::to_string(width) + " wide, band rows " + std::to_string(band_rows));
      const auto png = encode_png(pixels, kPngFastLevel, PngBandOptions{band_rows, nullptr, {}});
      ASSERT_TRUE(png) << png.error();
      expect_round_trip(*png, pixels);
    }
  }
}

TEST(PngEncoder, TheLargestPageImage) {
  // 40,000,000 pixels, the page server's limit, from PDFium's layout.
  constexpr std::uint32_t width = 8000;
  constexpr std::uint32_t height = 5000;
  // 8000 × 5000 × 4 = 160,000,000 bytes; std::size_t keeps the product from being computed in 32
  // bits.
  std::vector<std::uint8_t> bgra(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bgra.data() + std::size_t{width} * 4 * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool ink = (x / 7 + y / 9) % 13 == 0;
      row[4 * x + 0] = ink ? static_cast<std::uint8_t>(x) : 255;
      row[4 * x + 1] = ink ? static_cast<std::uint8_t>(y) : 255;
      row[4 * x + 2] = ink ? 40 : 255;
      // Ink pixels have alpha from 128 to 255, so the blend over white changes them. Everything
      // else is opaque white.
      row[4 * x + 3] = ink ? static_cast<std::uint8_t>(128 + x % 128) : 255;
    }
  }
  const PngPixels pixels{bgra, width, height, 0, PngInput::bgra_on_white, nullptr};
  // This call uses the encoder's default band options.
  const auto png = encode_png(pixels, kPngFastLevel);
  ASSERT_TRUE(png) << png.error();

  spng_ctx* ctx = spng_ctx_new(0);
  // The decoder accepts exactly these dimensions and nothing larger.
  spng_set_image_limits(ctx, width, height);
  spng_set_chunk_limits(ctx, 1u << 30, 1u << 30);
  spng_set_png_buffer(ctx, png->data(), png->size());
  // Progressive decoding hands out one row at a time, so checking needs one 32,000-byte row buffer
  // instead of a second 160 MB image.
  ASSERT_EQ(spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE), 0);
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  std::uint32_t mismatched = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const int result = spng_decode_row(ctx, row.data(), row.size());
    // SPNG_EOI is accepted only on the last row; any other nonzero result stops the test.
    ASSERT_TRUE(result == 0 || (result == SPNG_EOI && y + 1 == height)) << y;
    // The input rows are packed, so they sit 32,000 bytes apart, the same as the decoded row size.
    const std::uint8_t* in = bgra.data() + row.size() * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto over = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::min(255, c + 255 - in[4 * x + 3]));
      };
      if (row[4 * x] != over(in[4 * x + 2]) || row[4 * x + 1] != over(in[4 * x + 1]) ||
          row[4 * x + 2] != over(in[4 * x]) || row[4 * x + 3] != 255) {
        // Counting mismatches instead of asserting each pixel keeps one failure from producing up
        // to 40 million messages.
        ++mismatched;
      }
    }
  }
  spng_ctx_free(ctx);
  EXPECT_EQ(mismatched, 0u);
}

// Asked for, the resolution goes into a pHYs chunk and the colour space into
// an sRGB chunk, both before the image data, as libspng reads them back; the
// pixels are the same. A resolution past what pHYs can hold is refused.
TEST(PngEncoder, StatesResolutionAndColourSpaceWhenAsked) {
  // 40 × 30 pixels of 4 bytes with a stride of 160 means packed rows; the grey case reads only the
  // first 40 bytes of each 160-byte row.
  const std::vector<std::uint8_t> bytes = make_pixels(40, 30, 4, 160);
  struct Case {
    std::uint32_t dpi;
    bool srgb;
    PngInput input;
    std::vector<std::string> kinds;
    std::uint32_t per_metre;
  };
  // Pixels per metre are dpi / 0.0254 rounded: 300 gives 11811, and 150 gives 5905.5…, which
  // rounds to 5906. 54546084 gives 2147483622, still under PNG's limit of 2^31 − 1. sRGB comes
  // before pHYs, and both come before IDAT.
  const Case cases[] = {
      {0, false, PngInput::bgra_on_white, {"IHDR", "IDAT", "IEND"}, 0},
      {300, true, PngInput::bgra_on_white, {"IHDR", "sRGB", "pHYs", "IDAT", "IEND"}, 11811},
      {150, false, PngInput::bgra_on_white_grey, {"IHDR", "pHYs", "IDAT", "IEND"}, 5906},
      {0, true, PngInput::rgba, {"IHDR", "sRGB", "IDAT", "IEND"}, 0},
      {54546084, false, PngInput::grey, {"IHDR", "pHYs", "IDAT", "IEND"}, 2147483622},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    PngPixels pixels{bytes, 40, 30, 160, c.input, nullptr};
    pixels.dots_per_inch = c.dpi;
    pixels.srgb = c.srgb;
    const auto png = encode_png(pixels, kPngFastLevel, PngBandOptions{7, nullptr, {}});
    ASSERT_TRUE(png) << png.error();
    const auto chunks = read_chunks(*png);
    ASSERT_TRUE(chunks);
    EXPECT_EQ(chunk_kinds(*chunks), c.kinds);
    const auto decoded = decode_png(*png, grey_output(c.input));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == expected_pixels(pixels));

    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png->data(), png->size());
    spng_phys phys{};
    // Starting at 255 keeps an intent that was never filled in from passing as 0.
    std::uint8_t intent = 255;
    const int has_phys = spng_get_phys(ctx, &phys);
    const int has_srgb = spng_get_srgb(ctx, &intent);
    spng_ctx_free(ctx);
    // spng_get_phys and spng_get_srgb return 0 only when the chunk is present, which must match
    // whether it was asked for.
    EXPECT_EQ(has_phys == 0, c.dpi != 0);
    if (c.dpi != 0) {
      EXPECT_EQ(phys.ppu_x, c.per_metre);
      EXPECT_EQ(phys.ppu_y, c.per_metre);
      // Unit specifier 1 means the values are per metre.
      EXPECT_EQ(phys.unit_specifier, 1);
    }
    EXPECT_EQ(has_srgb == 0, c.srgb);
    if (c.srgb) {
      EXPECT_EQ(intent, 0) << "perceptual";
    }
  }
  PngPixels too_fine{bytes, 40, 30, 160, PngInput::rgba, nullptr};
  // 54546085 dpi works out above 2^31 − 1 per metre, one step past the largest case that encodes.
  too_fine.dots_per_inch = 54546085;
  const auto refused = encode_png(too_fine, kPngFastLevel);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a resolution of 54546085 dpi is too high for PNG");
}

TEST(PngEncoder, RefusesWhatItCannotWrite) {
  const std::vector<std::uint8_t> bytes(64, 0);
  struct Case {
    const char* name;
    PngPixels pixels;
    int level;
    std::string error;
  };
  // 5 × 4 RGBA needs 80 bytes of the 64 given. With stride 17 the fourth row ends at 3 × 17 + 16 =
  // 67. A stride of 8 is below the 16-byte row of 4 BGRA pixels.
  const Case cases[] = {
      {"level -1",
       {bytes, 2, 2, 0, PngInput::rgba, nullptr},
       -1,
       "compression level -1 is not 0 to 9"},
      {"level 10",
       {bytes, 2, 2, 0, PngInput::rgba, nullptr},
       10,
       "compression level 10 is not 0 to 9"},
      {"no width", {bytes, 0, 2, 0, PngInput::rgba, nullptr}, 1, "the image is empty"},
      {"no height", {bytes, 2, 0, 0, PngInput::grey, nullptr}, 1, "the image is empty"},
      {"short",
       {bytes, 5, 4, 0, PngInput::rgba, nullptr},
       1,
       "the pixels are shorter than the image"},
      {"short last row",
       {bytes, 4, 4, 17, PngInput::rgba, nullptr},
       1,
       "the pixels are shorter than the image"},
      {"rows overlap",
       {bytes, 4, 2, 8, PngInput::bgra_on_white, nullptr},
       1,
       "the rows overlap (stride below the row size)"},
  };
  for (const Case& c : cases) {
    const auto png = encode_png(c.pixels, c.level);
    ASSERT_FALSE(png) << c.name;
    EXPECT_EQ(png.error(), c.error) << c.name;
  }
  // Exactly enough bytes: a grey 8 × 8 image, and 4 rows 17 bytes apart
  // whose last row ends the buffer.
  EXPECT_TRUE(encode_png({bytes, 8, 8, 0, PngInput::grey, nullptr}, 1));
  // Three RGBA pixels make a 12-byte row, and 3 × 17 + 12 is 63 bytes, so the last row needs no
  // padding after it.
  EXPECT_TRUE(encode_png({{bytes.data(), 17 * 3 + 12}, 3, 4, 17, PngInput::rgba, nullptr}, 1));
}

TEST(PngEncoder, AFailingBandFailsTheImage) {
  const std::vector<std::uint8_t> bytes = make_pixels(64, 40, 4, 256);
  // 64 BGRA pixels make a 256-byte row, so stride 0 and the 256 used by make_pixels agree.
  const PngPixels pixels{bytes, 64, 40, 0, PngInput::bgra_on_white, nullptr};
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string error;
  };
  const Case cases[] = {
      {"deflate error", [] { throw std::runtime_error("rows 10-19: deflate failed"); },
       "rows 10-19: deflate failed"},
      {"no memory", [] { throw std::bad_alloc(); }, "not enough memory"},
  };
  for (const Case& c : cases) {
    // Band 1 of 4 fails while the others are encoded.
    const BandRunner run = [&](std::size_t bands, const std::function<void(std::size_t)>& band) {
      ASSERT_EQ(bands, 4u);
      for (std::size_t i = 0; i < bands; ++i) {
        if (i == 1) {
          try {
            // Band 1 is never encoded, and bands 2 and 3 still run before the exception leaves the
            // runner. The failure therefore has to win over bands that finished afterwards.
            c.fail();
          } catch (...) {
            for (std::size_t j = i + 1; j < bands; ++j) band(j);
            throw;
          }
        }
        band(i);
      }
    };
    // The runtime_error's message is passed through as the error, while bad_alloc is reported as
    // "not enough memory".
    const auto png = encode_png(pixels, kPngFastLevel, PngBandOptions{10, nullptr, run});
    ASSERT_FALSE(png) << c.name;
    EXPECT_EQ(png.error(), c.error);

    // The page server answers it as its encoding failure, in the program's words.
    set_language("ja");
    PagePixels page = *allocate_page_pixels(64, 40);
    // 64 × 40 × 4 = 10,240 bytes are copied from the start of the page buffer.
    std::copy(bytes.begin(), bytes.begin() + 64 * 40 * 4, page.bytes.get());
    const Response response =
        page_png_response(page, std::nullopt, {}, PngBandOptions{10, nullptr, run});
    EXPECT_EQ(response.status, 500);
    const auto body = response.body_bytes();
    const std::string text(body.begin(), body.end());
    EXPECT_TRUE(text.starts_with("PNGエンコードに失敗しました: ")) << text;
    // Only the Japanese prefix is checked; the encoder's own detail text must not reach the body.
    EXPECT_FALSE(text.contains(c.error)) << text;
  }
}

}  // namespace
}  // namespace velno
