// Document operations on the real PDFium library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/pdfium_file_reader.hpp"
#include "engine/pdfium_instance.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using fixture::Page;

// Every test binds the pinned library, never whatever the machine has.
PdfiumInstance pinned_instance() {
  ::setenv("VELNO_PDFIUM_DLL", VELNO_PDFIUM_TEST_FILE, 1);
  // The variable set just above names the library to bind. A failure throws the error's key, so
  // the fixture's constructor fails and the test does not run.
  auto instance = load_pdfium_bindings();
  if (!instance) throw std::runtime_error(instance.error().key);
  // The bound path is compared as a string, so any other copy, or the same one spelled another
  // way, stops the test.
  if (instance->library_path() != VELNO_PDFIUM_TEST_FILE) {
    throw std::runtime_error("bound the wrong library: " + instance->library_path());
  }
  return std::move(*instance);
}

// Bitmap bytes are read as blue, green, red, alpha, four bytes per pixel.
struct Pixel {
  std::uint8_t b, g, r, a;
};

// Offset is y × stride + x × 4. For example, with stride 168 (width 40 × 4 + 8), pixel (2, 1)
// starts at byte 176.
Pixel pixel_at(const BitmapPixels& pixels, int x, int y) {
  const auto* p = pixels.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.stride) +
                  static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Alpha must be 255 too, so a pixel left transparent does not count as white.
bool all_white(const BitmapPixels& pixels) {
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const Pixel p = pixel_at(pixels, x, y);
      if (p.b != 255 || p.g != 255 || p.r != 255 || p.a != 255) return false;
    }
  }
  return true;
}

// Dark pixels in the bitmap rectangle [x0, x1) × [y0, y1).
int dark_pixels(const BitmapPixels& pixels, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Pixel p = pixel_at(pixels, x, y);
      // Dark means all three colour channels below 128; alpha is not looked at.
      if (p.r < 128 && p.g < 128 && p.b < 128) ++count;
    }
  }
  return count;
}

// Each test binds its own instance for its whole run. The PdfiumLock test shows that a second
// pinned_instance blocks while one is alive, so a test here must not call it again.
class PdfiumDocumentTest : public ::testing::Test {
 protected:
  PdfiumInstance pdfium = pinned_instance();

  // Throws the error's message instead of returning it, so tests that expect success can use the
  // document directly.
  PdfiumDocument open(const std::vector<std::uint8_t>& bytes,
                      const std::optional<std::string>& password = std::nullopt) {
    auto document = pdfium.open_document_from_bytes(bytes, password);
    if (!document) throw std::runtime_error(document.error().message());
    return std::move(*document);
  }
  PdfiumPage page(const PdfiumDocument& document, std::uint32_t index) {
    auto loaded = pdfium.load_page(document, index);
    if (!loaded) throw std::runtime_error(loaded.error().message());
    return std::move(*loaded);
  }

  // A page drawn into pixels of the test's own, rows 8 bytes wider than the
  // bitmap and one row more than it, every byte 0x5A before the drawing.
  struct Drawn {
    // The bytes hold stride × (height + 1) bytes, and pixels() shows only the first stride ×
    // height of them to the checks.
    std::vector<std::uint8_t> bytes;
    int width = 0, height = 0, stride = 0;
    BitmapPixels pixels() const {
      return {std::span(bytes).first(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)), width,
              height, stride};
    }
  };
  PdfiumResult<Drawn> draw(const PdfiumPage& page, int width, int height, bool with_matrix = false) {
    // The stride is width × 4 + 8: width 7 gives 36, of which 28 are pixels and 8 are padding.
    // std::max keeps the stride and buffer non-negative for the negative sizes passed by the
    // failure test, so the render call itself has to reject them.
    Drawn drawn{{}, width, height, std::max(width, 0) * 4 + 8};
    drawn.bytes.assign(static_cast<std::size_t>(drawn.stride) * static_cast<std::size_t>(std::max(height, 0) + 1),
                       0x5A);
    // Both entry points write into the test's own buffer at its stride, and either one's error is
    // returned for the test to examine.
    auto bitmap = with_matrix ? pdfium.render_page_with_matrix_into(page, width, height, drawn.bytes, drawn.stride)
                              : pdfium.render_page_into(page, width, height, drawn.bytes, drawn.stride);
    if (!bitmap) return std::unexpected(bitmap.error());
    return drawn;
  }
};

TEST_F(PdfiumDocumentTest, BitmapsHaveExactlyTheRequestedSizeAndAreWhiteWhereThePageIsEmpty) {
  const auto document = open(fixture::make_pdf({Page{612, 792, 0, ""}}));
  const auto blank = page(document, 0);
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {3, 7}, {612, 792}, {1001, 13}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    for (const bool with_matrix : {false, true}) {
      auto drawn = draw(blank, width, height, with_matrix);
      ASSERT_TRUE(drawn) << drawn.error().message();
      EXPECT_TRUE(all_white(drawn->pixels()));
      // Nothing is written past the bitmap: not the end of a row, not the row after it.
      const auto row_end = static_cast<std::size_t>(width) * 4;
      // Byte i lies in column byte i % stride. It is outside the bitmap when it is in the extra
      // row or past width × 4 in its row. For 7 × 3 with stride 36, bytes 28–35 of each row and
      // 108–143 must still hold 0x5A.
      for (std::size_t i = 0; i < drawn->bytes.size(); ++i) {
        const auto at = i % static_cast<std::size_t>(drawn->stride);
        if (i >= static_cast<std::size_t>(drawn->stride) * static_cast<std::size_t>(height) || at >= row_end) {
          ASSERT_EQ(drawn->bytes[i], 0x5A) << "byte " << i;
        }
      }
    }
  }
}

// The left 100 pt of a 200 × 100 page is black. Across 40 pixels that is a scale of 0.2, so black
// covers columns 0–19, while the height is scaled by 0.4 and fills all 40 rows. Columns 19 and 20
// beside the edge are left out of the checks.
TEST_F(PdfiumDocumentTest, RenderStretchesEachAxisOnItsOwn) {
  // A 200 × 100 page whose left half is black, drawn into a square bitmap.
  const auto document = open(fixture::make_pdf({Page{200, 100, 0, "0 0 0 rg 0 0 100 100 re f"}}));
  const auto black_left = page(document, 0);
  for (const bool with_matrix : {false, true}) {
    SCOPED_TRACE(with_matrix ? "with matrix" : "plain");
    auto drawn = draw(black_left, 40, 40, with_matrix);
    ASSERT_TRUE(drawn);
    const BitmapPixels pixels = drawn->pixels();
    EXPECT_EQ(dark_pixels(pixels, 0, 0, 19, 40), 19 * 40);
    EXPECT_EQ(dark_pixels(pixels, 21, 0, 40, 40), 0);
  }
}

// A zero or negative width or height fails as call_failed through both render paths.
TEST_F(PdfiumDocumentTest, RenderOfANonPositiveSizeIsACallFailure) {
  const auto document = open(fixture::make_pdf({Page{}}));
  const auto first = page(document, 0);
  for (const auto& [width, height] : {std::pair{0, 10}, {10, 0}, {-1, 5}}) {
    for (const bool with_matrix : {false, true}) {
      auto drawn = draw(first, width, height, with_matrix);
      ASSERT_FALSE(drawn);
      EXPECT_EQ(drawn.error().kind, PdfiumError::Kind::call_failed);
    }
  }
}

// Rotation is reported in quarter turns: 90 gives 1, and −90 gives 3 like 270. For quarter turns
// the reported width and height swap.
TEST_F(PdfiumDocumentTest, PageSizesAndRotations) {
  struct Case {
    Page page;
    PageSizePt size;  // as PDFium reports it: turned a quarter, width and height swap
    int rotation;
  };
  const std::vector<Case> cases = {
      {{612, 792, 0, ""}, {612, 792}, 0},
      {{300, 200, 90, ""}, {200, 300}, 1},
      {{100.5f, 50.25f, 180, ""}, {100.5f, 50.25f}, 2},
      {{10, 20, 270, ""}, {20, 10}, 3},
      {{10, 20, -90, ""}, {20, 10}, 3},
  };
  std::vector<Page> pages;
  for (const auto& c : cases) pages.push_back(c.page);
  const auto document = open(fixture::make_pdf(pages));
  ASSERT_EQ(pdfium.page_count(document), cases.size());
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto loaded = page(document, i);
    EXPECT_EQ(loaded.index(), i);
    // The sizes are compared exactly, fractions such as 100.5 and 50.25 included.
    EXPECT_EQ(pdfium.page_size_pt(loaded), cases[i].size);
    EXPECT_EQ(pdfium.page_rotation(loaded), cases[i].rotation);
  }
}

// Only page 1 is turned. Its page object goes out of scope before the save.
TEST_F(PdfiumDocumentTest, SetRotationSurvivesSaveAndReopen) {
  auto document = open(fixture::make_pdf({Page{300, 200, 0, ""}, Page{300, 200, 0, ""}}));
  {
    auto second = page(document, 1);
    pdfium.set_page_rotation(second, 3);
    EXPECT_EQ(pdfium.page_rotation(second), 3);
  }
  auto saved = pdfium.save_document(document);
  ASSERT_TRUE(saved) << saved.error().message();
  { const PdfiumDocument closing = std::move(document); }
  const auto reopened = open(*saved);
  EXPECT_EQ(pdfium.page_rotation(page(reopened, 0)), 0);
  EXPECT_EQ(pdfium.page_rotation(page(reopened, 1)), 3);
  EXPECT_EQ(pdfium.page_size_pt(page(reopened, 1)), (PageSizePt{200, 300}));
}

TEST_F(PdfiumDocumentTest, LoadPageOutsideTheDocumentIsOutOfRange) {
  const auto document = open(fixture::make_pdf({Page{}, Page{}, Page{}}));
  // Indices from the count upward, around 65535/65536 and at the largest 32-bit value, are each
  // out of range. None of them wraps onto a real page.
  for (const std::uint32_t index : {3u, 4u, 65535u, 65536u, 65537u, 0xFFFFFFFFu}) {
    auto loaded = pdfium.load_page(document, index);
    ASSERT_FALSE(loaded) << index;
    EXPECT_EQ(loaded.error().kind, PdfiumError::Kind::page_out_of_range);
  }
}

// page_count stops at 65535 while pages_in_file gives the true count. Loading follows the capped
// count, so index 65535 is refused although the file has that page.
TEST_F(PdfiumDocumentTest, PageCountsAbove65535Saturate) {
  const auto document = open(fixture::make_blank_pdf(70000));
  EXPECT_EQ(pdfium.page_count(document), 65535);
  EXPECT_EQ(pdfium.pages_in_file(document), 70000u);
  EXPECT_TRUE(pdfium.load_page(document, 65534));
  EXPECT_EQ(pdfium.load_page(document, 65535).error().kind, PdfiumError::Kind::page_out_of_range);
}

TEST_F(PdfiumDocumentTest, PasswordsOfProtectedDocuments) {
  const auto plain = fixture::make_pdf({Page{200, 100, 0, ""}});
  const auto dir = fixture::make_temp_dir("engine-password");
  // For each encryption method, every password is tried both from bytes and from a file. Only the
  // user or the owner password opens the document; every other case fails as a password error with
  // code 4.
  for (const auto method : {fixture::Encryption::aes256, fixture::Encryption::aes128,
                            fixture::Encryption::rc4_128}) {
    SCOPED_TRACE(static_cast<int>(method));
    const auto locked = fixture::encrypt_pdf(plain, "s3cret", "owner-pw", method);
    const auto file = dir / "locked.pdf";
    fixture::write_file(file, locked);
    struct Case {
      std::optional<std::string> password;
      bool opens;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {"", false},
        {"wrong", false},
        {std::string("s3cret\0", 7), false},  // holds U+0000: never passed on, refused
        {std::string("s3\0cret", 7), false},
        {"s3cret", true},
        {"owner-pw", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.password ? "\"" + *c.password + "\"" : "absent");
      auto from_bytes = pdfium.open_document_from_bytes(locked, c.password);
      auto from_file = pdfium.open_document_from_file(file, c.password);
      for (auto* opened : {&from_bytes, &from_file}) {
        if (c.opens) {
          ASSERT_TRUE(*opened) << opened->error().message();
          EXPECT_EQ(pdfium.page_count(**opened), 1);
        } else {
          ASSERT_FALSE(*opened);
          EXPECT_TRUE(opened->error().is_password()) << opened->error().message();
          EXPECT_EQ(opened->error().code, 4);
        }
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(PdfiumDocumentTest, OpeningFailuresKeepTheirKindAndCode) {
  const auto dir = fixture::make_temp_dir("engine-open");
  const std::string garbage = "this is not a PDF at all";
  fixture::write_file(dir / "garbage.pdf", {garbage.begin(), garbage.end()});
  fixture::write_file(dir / "good.pdf", fixture::make_pdf({Page{}, Page{}}));

  // A missing file fails as a file error with a non-empty detail. A folder only has to fail, and
  // its kind is not asserted.
  auto missing = pdfium.open_document_from_file(dir / "missing.pdf", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, PdfiumError::Kind::file);
  EXPECT_FALSE(missing.error().detail.empty());

  auto folder = pdfium.open_document_from_file(dir, std::nullopt);
  ASSERT_FALSE(folder);

  // Garbage from a file, garbage bytes and no bytes at all are each a PDFium error with the format
  // code.
  std::vector<PdfiumResult<PdfiumDocument>> failures;
  failures.push_back(pdfium.open_document_from_file(dir / "garbage.pdf", std::nullopt));
  failures.push_back(pdfium.open_document_from_bytes({garbage.begin(), garbage.end()}, std::nullopt));
  failures.push_back(pdfium.open_document_from_bytes({}, std::nullopt));
  for (const auto& opened : failures) {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, PdfiumError::Kind::pdfium);
    EXPECT_EQ(opened.error().code, PdfiumError::format);
  }

  // A good file still opens after those failures.
  auto good = pdfium.open_document_from_file(dir / "good.pdf", std::nullopt);
  ASSERT_TRUE(good);
  EXPECT_EQ(pdfium.page_count(*good), 2);
  EXPECT_TRUE(pdfium.load_page(*good, 1));
  std::filesystem::remove_all(dir);
}

// m_GetBlock returns 1 only when the whole range position..position+size lies within the length
// found at opening, and 0 otherwise. A zero-size read at the end (10 + 0) succeeds. For ~0ul + 2
// the sum wraps to 1, so this case demands a bounds test that does not overflow.
TEST(PdfiumFileReader, AnswersOnlyWholeBlocks) {
  const auto dir = fixture::make_temp_dir("engine-reader");
  fixture::write_file(dir / "ten", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  auto reader = PdfiumFileReader::open(dir / "ten");
  ASSERT_TRUE(reader);
  auto* access = (*reader)->access();
  EXPECT_EQ(access->m_FileLen, 10u);
  struct Case {
    unsigned long position, size;
    int result;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{{0, 10, 1, "0123456789"},
                                         {3, 4, 1, "3456"},
                                         {10, 0, 1, ""},
                                         {8, 4, 0, ""},    // reaches past the end
                                         {11, 1, 0, ""},
                                         {~0ul, 2, 0, ""}}) {
    // The buffer is exactly size bytes, so a success must fill it completely.
    std::string buffer(c.size, '\0');
    EXPECT_EQ(access->m_GetBlock(access->m_Param, c.position,
                                 reinterpret_cast<unsigned char*>(buffer.data()), c.size),
              c.result)
        << c.position << "+" << c.size;
    if (c.result == 1) {
      EXPECT_EQ(buffer, c.bytes);
    }
  }
  // The length stays the one found at opening; a file that shrinks since
  // answers 0 rather than a half-filled block.
  std::filesystem::resize_file(dir / "ten", 6);
  unsigned char block[4];
  // Bytes 4–7 lie within the 10 recorded at opening but past the file's real end of 6, so the call
  // must refuse instead of filling only half the block.
  EXPECT_EQ(access->m_GetBlock(access->m_Param, 4, block, 4), 0);
  std::filesystem::remove_all(dir);
}

TEST_F(PdfiumDocumentTest, AFilledFormFieldShowsItsValueWhenDrawn) {
  // A 200 × 100 page with a text field over its upper half.
  const auto make = [](const std::string& value) {
    // Page 0 gets a field from (10, 50) to (190, 95) in points. Drawn at 200 × 100 with the y axis
    // flipped, that is rows 5–50 and columns 10–190, the range checked below.
    return fixture::make_pdf({Page{200, 100, 0, ""}}, {{0, 10, 50, 190, 95, value}});
  };
  const auto filled = open(make("WWWWWWWW"));
  const auto empty = open(make(""));
  EXPECT_TRUE(filled.has_form());
  EXPECT_FALSE(open(fixture::make_pdf({Page{}})).has_form());

  auto filled_drawn = draw(page(filled, 0), 200, 100);
  auto empty_drawn = draw(page(empty, 0), 200, 100);
  ASSERT_TRUE(filled_drawn && empty_drawn);
  const auto filled_pixels = filled_drawn->pixels();
  // The empty field draws nothing dark anywhere, so the dark pixels of the filled one come from
  // its value.
  EXPECT_GT(dark_pixels(filled_pixels, 10, 5, 190, 50), 50);
  EXPECT_EQ(dark_pixels(filled_pixels, 0, 51, 200, 100), 0);
  EXPECT_EQ(dark_pixels(empty_drawn->pixels(), 0, 0, 200, 100), 0);
}

// A rectangle is given as left, top, right, bottom in points, top above bottom. The first case
// covers the upper half, which holds "Hello velno" at y 150. The second covers the lower half,
// which holds "low" at y 20. The right part of the lower half holds no text and gives "".
TEST_F(PdfiumDocumentTest, TextInARectangle) {
  const auto document = open(fixture::make_pdf(
      {Page{300, 200, 0, "BT /F1 20 Tf 20 150 Td (Hello velno) Tj ET BT /F1 10 Tf 20 20 Td (low) Tj ET"},
       Page{300, 200, 0, ""}}));
  const auto first = page(document, 0);
  struct Case {
    PdfRect rect;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{{0, 200, 300, 100}, "Hello velno"},
                                         {{0, 100, 300, 0}, "low"},
                                         {{200, 100, 300, 0}, ""}}) {
    auto text = pdfium.page_text_in_rect(first, c.rect);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.text);
  }
  auto whole = pdfium.page_text_in_rect(first, {0, 200, 300, 0});
  ASSERT_TRUE(whole);
  EXPECT_NE(whole->find("Hello velno"), std::string::npos);
  EXPECT_NE(whole->find("low"), std::string::npos);
  // A page with no text gives an empty string, not an error.
  EXPECT_EQ(pdfium.page_text_in_rect(page(document, 1), {0, 200, 300, 0}).value(), "");
}

TEST_F(PdfiumDocumentTest, FontsThatCannotLoadAreCallFailures) {
  auto document = open(fixture::make_pdf({Page{}}));
  // An unknown standard font name fails as call_failed, not as a thrown exception.
  auto standard = pdfium.load_standard_font(document, "NoSuchStandardFont");
  ASSERT_FALSE(standard);
  EXPECT_EQ(standard.error().kind, PdfiumError::Kind::call_failed);
}

// The waiter's pinned_instance blocks while first is alive, and 200 ms later it must still be
// blocked. Destroying first on a third thread lets the waiter bind and release its own instance. A
// third binding then shows that the library can be used again.
TEST(PdfiumLock, OneInstanceAtATimeAndReleasableOnAnotherThread) {
  auto first = pinned_instance();
  std::atomic<bool> second_loaded{false};
  std::thread waiter([&] {
    auto second = pinned_instance();
    second_loaded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_loaded.load());
  // Move the instance to a worker thread and release it there.
  std::thread releaser([held = std::move(first)]() mutable { PdfiumInstance gone = std::move(held); });
  releaser.join();
  waiter.join();
  EXPECT_TRUE(second_loaded.load());
  // And the library is usable again afterwards.
  auto third = pinned_instance();
  auto document = third.open_document_from_bytes(fixture::make_pdf({Page{}}), std::nullopt);
  EXPECT_TRUE(document);
}

}  // namespace
}  // namespace velno
