// Real pages: PDFium's rendering of a few pages at several sizes, encoded
// and decoded back, gives exactly the pixels of the rendering laid over white.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "engine/pdfium_instance.hpp"
#include "png_decode.hpp"
#include "render_helper/page_png.hpp"

namespace velno {
namespace {

// Text in several sizes, filled shapes, a gradient of grey bars, thin lines
// at angles (antialiased edges) and a text field drawn by the form filler.
std::vector<std::uint8_t> sample_document() {
  // The 40 bars are each 13 units wide and placed 13 apart, so they touch. Their grey runs from 0
  // to 0.975 in steps of 0.025.
  std::string bars;
  for (int i = 0; i < 40; ++i) {
    bars += std::to_string(i / 40.0) + " g " + std::to_string(40 + i * 13) + " 80 13 120 re f ";
  }
  // The first page is 612 × 792 with the mixed content. The second is 200 × 100, black on the left
  // half and 0.5 grey on the right, so it has flat areas and one hard edge.
  return fixture::make_pdf({{612, 792, 0,
                             "BT /F1 36 Tf 72 700 Td (Page images) Tj ET BT /F1 9 Tf 72 680 Td "
                             "(small text, 0123456789) Tj ET "
                             "1 0 0 rg 72 500 200 120 re f 0 0 1 RG 3 w 72 300 m 540 460 l S 0.2 "
                             "0.6 0.3 rg 300 520 m 500 640 l "
                             "520 500 l h f " +
                                 bars},
                            {200, 100, 0, "0 0 0 rg 0 0 100 100 re f 0.5 g 100 0 100 100 re f"}},
                           {{0, 100, 200, 300, 230, "field text"}});
}

TEST(PngPages, RenderedPagesDecodeToTheirPixels) {
  // The 1 replaces any library path already set in the environment, so PDFium loads from the test
  // build.
  setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_TEST_FILE, 1);
  auto pdfium = load_pdfium_bindings();
  ASSERT_TRUE(pdfium) << pdfium.error();
  auto document = pdfium->open_document_from_bytes(sample_document(), std::nullopt);
  ASSERT_TRUE(document) << document.error().message();
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {3, 700}, {700, 3}, {301, 389}, {1275, 1650}};
  for (const std::uint32_t index : {0u, 1u}) {
    auto page = pdfium->load_page(*document, index);
    ASSERT_TRUE(page);
    for (const auto& [width, height] : sizes) {
      auto pixels = allocate_page_pixels(width, height);
      ASSERT_TRUE(pixels);
      // PDFium renders into the page buffer using that buffer's own stride.
      ASSERT_TRUE(pdfium->render_page_into(*page, static_cast<int>(width), static_cast<int>(height),
                                           pixels->span(), static_cast<int>(pixels->stride)));
      std::vector<std::uint8_t> expected(std::size_t{width} * height * 4);
      const std::uint8_t* in = pixels->bytes.get();
      // Each pixel is laid over white and reordered from BGRA to RGBA with opaque alpha, as the
      // encoder's bgra-on-white output must be.
      for (std::size_t i = 0; i < expected.size(); i += 4) {
        const auto over = [&](std::uint8_t c) {
          return static_cast<std::uint8_t>(std::min(255, c + 255 - in[i + 3]));
        };
        expected[i] = over(in[i + 2]);
        expected[i + 1] = over(in[i + 1]);
        expected[i + 2] = over(in[i]);
        expected[i + 3] = 255;
      }
      // 0, single rows, 16-row bands and one full-height band must all decode to the same pixels.
      for (const std::uint32_t band_rows : {0u, 1u, 16u, height}) {
        SCOPED_TRACE("page " + std::to_string(index) + " " + std::to_string(width) + "x" +
                     std::to_string(height) + " band rows " + std::to_string(band_rows));
        // The buffer's own stride is passed on, so any padding at the end of each row is skipped
        // by the encoder.
        const auto png = encode_page_png(pixels->span(), width, height, pixels->stride,
                                         std::nullopt, PngBandOptions{band_rows, nullptr, {}});
        ASSERT_TRUE(png) << png.error();
        const auto decoded = testing::decode_png(*png, false);
        ASSERT_TRUE(decoded);
        // Comparing with == keeps a mismatch from printing megabytes of pixels.
        EXPECT_TRUE(*decoded == expected);
      }
    }
  }
}

}  // namespace
}  // namespace velno
