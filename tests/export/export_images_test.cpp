// The export job with the pinned PDFium: the page range, the folder rules,
// the pixel sizes, the files written (read back with libspng, libjpeg and
// ImageMagick) and every failure that can be made to happen.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../common/pdfium_jobs_fixture.hpp"
#include "../image/png_decode.hpp"
#include "document_support.hpp"
#include "export/export_images.hpp"
#include "export/srgb_icc.hpp"
#include "i18n/wording.hpp"
#include "jpeg_decode.hpp"
#include "pdf_fixture.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Each case gives a page count, the requested first and last page, and the range expected back.
// Reversed bounds are swapped, each bound is clamped into 1..pages, and a range wholly beyond the
// end shrinks to the last page rather than becoming empty. For example, {10, 30, 20} swaps to
// 20..30 and then clamps both ends to 10. The 65535-page case with a `to` of 4294967295 checks
// that the largest inputs clamp without overflow.
TEST(ExportRules, PageRange) {
  struct Case {
    std::uint16_t pages;
    std::uint32_t from, to;
    ExportPageRange range;
  };
  const Case cases[] = {
      {5, 3, 20, {3, 5}},     {10, 5, 3, {3, 5}},
      {10, 20, 30, {10, 10}}, {10, 30, 20, {10, 10}},
      {10, 0, 0, {1, 1}},     {10, 0, 4, {1, 4}},
      {1, 1, 1, {1, 1}},      {65535, 1, 4294967295u, {1, 65535}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_page_range(c.pages, c.from, c.to), c.range)
        << c.pages << " " << c.from << " " << c.to;
  }
  // total() counts both ends: 5 and 3 swap to 3..5, and 5 − 3 + 1 = 3.
  EXPECT_EQ(export_page_range(10, 5, 3).total(), 3u);
}

// There are two refusal texts, compared in Japanese. `refused` is for a name with a character that
// cannot be used; `empty` asks for a name and covers names that are blank once trimmed. Trimming
// covers ASCII spaces, tabs and the ideographic space U+3000.
TEST(ExportRules, FolderName) {
  const std::string refused = "フォルダ名に使用できない文字が含まれています。";
  const std::string empty = "フォルダ名を入力してください。";
  // A name is refused for path separators, the characters Windows reserves, a bare "." or ".."
  // after trimming, C0 controls, DEL, the C1 control U+0085 and an embedded NUL. The NUL case is
  // built with an explicit length of 3 so the string keeps the byte.
  const std::pair<std::string, std::string> refusals[] = {
      {"", empty},
      {" \t\u3000 ", empty},
      {"a/b", refused},
      {"a\\b", refused},
      {"a:b", refused},
      {"a*b", refused},
      {"a?b", refused},
      {"a\"b", refused},
      {"a<b", refused},
      {"a>b", refused},
      {"a|b", refused},
      {".", refused},
      {" .. ", refused},
      {"a\x01"
       "b",
       refused},
      {"a\x7f", refused},
      {"a\u0085b", refused},
      {std::string("a\0b", 3), refused},
  };
  // ASSERT stops at the first name that is wrongly accepted, before error() is read from a result
  // that holds a value.
  for (const auto& [name, message] : refusals) {
    const auto checked = check_export_folder_name(name);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(japanese_text(checked.error()), message) << name;
  }
  // These names pass, and the result is the trimmed name. Trailing or leading dots, "..." and the
  // Windows device name "CON" are all accepted unchanged.
  const std::pair<std::string, std::string> accepted[] = {
      {"  pics  ", "pics"},
      {"...", "..."},
      {"a.", "a."},
      {".hidden", ".hidden"},
      {"報告書 2024", "報告書 2024"},
      {"\u3000名前\u3000", "名前"},
      {"CON", "CON"},
  };
  for (const auto& [name, trimmed] : accepted) {
    const auto checked = check_export_folder_name(name);
    ASSERT_TRUE(checked) << name << ": " << checked.error();
    EXPECT_EQ(*checked, trimmed);
  }
}

// Each side is points × dpi / 72, rounded up, with at least one pixel. The A4 width is 595.276 ×
// 150 / 72 = 1240.16, giving 1241. A zero side still gives 1. A huge side saturates at the largest
// uint32, while the other side is 100 × 600 / 72 = 833.3, giving 834.
TEST(ExportRules, PixelSizeAndFileNames) {
  struct Case {
    PageSizePt size;
    std::uint32_t dpi;
    ExportPixelSize pixels;
  };
  const Case cases[] = {
      {{612, 792}, 300, {2550, 3300}},
      {{612, 792}, 72, {612, 792}},
      {{612, 792}, 600, {5100, 6600}},
      {{595.276f, 841.89f}, 150, {1241, 1754}},  // A4, sides rounded up
      {{0.1f, 0.0f}, 72, {1, 1}},
      {{1e30f, 100}, 600, {4294967295u, 834}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_pixel_size(c.size, c.dpi), c.pixels) << c.size.width << " x " << c.size.height;
  }
  // Page numbers are zero-padded to four digits and never cut short, as 12345 shows. The flag
  // picks .png over .jpg.
  EXPECT_EQ(export_image_file_name(7, true), "page_0007.png");
  EXPECT_EQ(export_image_file_name(12345, false), "page_12345.jpg");
  EXPECT_EQ(export_image_file_name(1, false), "page_0001.jpg");
}

Bytes read_bytes(const fs::path& path) { return fixture::read_file(path); }

// The names are sorted so that comparisons do not depend on the order in which the directory is
// listed.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets the pinned PDFium and a fresh temporary folder, which TearDown removes with
// everything written into it.
class ExportJob : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    dir_ = fixture::make_temp_dir("export");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The base request uses 72 dpi, so pixel sizes equal point sizes, and indices such as y × 612 +
  // x address a Letter page directly. Output goes to dir_/out, so a second run in the same test
  // needs another folder_name.
  ExportImagesRequest request(bool png, std::uint32_t from = 1, std::uint32_t to = 1) {
    ExportImagesRequest r;
    r.png = png;
    r.from = from;
    r.to = to;
    r.dpi = 72;
    r.quality_level = 2;
    r.base_dir = dir_;
    r.folder_name = "out";
    return r;
  }

  // Runs the export, recording its progress; the failure's message.
  std::expected<void, std::string> run(const Bytes& pdf, const ExportImagesRequest& r,
                                       const std::optional<std::string>& password = std::nullopt) {
    // Progress is cleared first, so after a run it holds only that run's (current, total) calls.
    progress_.clear();
    auto done = export_page_images(*pdfium_, pdf, password, r, [this](std::uint32_t current, std::uint32_t total) {
      progress_.emplace_back(current, total);
    });
    if (done) return {};
    // written_ and failure_ are set only when a run fails, so after a success they still hold the
    // previous failure's values.
    written_ = done.error().pages_written;
    failure_ = done.error().message;
    // The message is returned in its Japanese form, so tests compare it with literal Japanese
    // text.
    return std::unexpected(japanese_text(done.error().message));
  }

  fs::path out() const { return dir_ / "out"; }

  fs::path dir_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> progress_;
  std::uint32_t written_ = 0;  // pages written by the last failed run
  Message failure_;           // the message of the last failed run
  std::shared_ptr<HelperJobs> pdfium_ = testing::helper_jobs();
};

// A Letter page: a red square at the top left (72 pt), the rest left empty.
Bytes red_square_page() { return fixture::make_pdf({{612, 792, 0, "1 0 0 rg 0 720 72 72 re f"}}); }

// 612 × 792 pt at 300 dpi gives 612 × 300 / 72 = 2550 by 792 × 300 / 72 = 3300 pixels.
TEST_F(ExportJob, LetterAt300DpiAsColourPng) {
  ExportImagesRequest r = request(true);
  r.dpi = 300;
  ASSERT_TRUE(run(red_square_page(), r));
  EXPECT_EQ(progress_, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}}));
  EXPECT_EQ(files_in(out()), std::vector<std::string>{"page_0001.png"});
  const Bytes png = read_bytes(out() / "page_0001.png");
  const auto chunks = velno::testing::read_chunks(png);
  ASSERT_TRUE(chunks);
  EXPECT_EQ(velno::testing::chunk_kinds(*chunks),
            (std::vector<std::string>{"IHDR", "sRGB", "pHYs", "IDAT", "IEND"}));
  const Bytes& ihdr = chunks->front().data;
  // The IHDR bytes hold width 0x09F6 = 2550 and height 0x0CE4 = 3300, then bit depth 8 and colour
  // type 6.
  EXPECT_EQ(ihdr, (Bytes{0, 0, 0x09, 0xF6, 0, 0, 0x0C, 0xE4, 8, 6, 0, 0, 0}))
      << "2550 x 3300, RGBA";
  const auto pixels = velno::testing::decode_png(png, false);
  ASSERT_TRUE(pixels);
  // Pixels are four bytes each, row by row with width 2550, so (x, y) starts at byte (y × 2550 +
  // x) × 4.
  const auto at = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = &(*pixels)[(y * 2550 + x) * 4];
    return Bytes{p[0], p[1], p[2], p[3]};
  };
  // The square covers the top-left 72 pt, which is 300 × 300 pixels at 300 dpi, so (150, 150) lies
  // inside it.
  EXPECT_EQ(at(150, 150), (Bytes{255, 0, 0, 255}));
  // Nothing drawn there: white, opaque.
  EXPECT_EQ(at(1000, 2000), (Bytes{255, 255, 255, 255}));
}

// In grey, full red becomes 0.299 × 255 ≈ 76. At 72 dpi, the pixel (36, 36) lies inside the square
// and (300, 400) lies on blank paper. Each format writes into its own folder so the second run
// does not find the first run's folder.
TEST_F(ExportJob, GreyPngAndJpegOfRed) {
  for (const bool png : {true, false}) {
    SCOPED_TRACE(png ? "png" : "jpeg");
    ExportImagesRequest r = request(png);
    r.grayscale = true;
    r.quality_level = 0;
    r.folder_name = png ? "png" : "jpeg";
    ASSERT_TRUE(run(red_square_page(), r));
    const Bytes file = read_bytes(dir_ / r.folder_name / (png ? "page_0001.png" : "page_0001.jpg"));
    if (png) {
      const auto chunks = velno::testing::read_chunks(file);
      ASSERT_TRUE(chunks);
      // IHDR byte 9 is the colour type; 0 means grey with no alpha.
      EXPECT_EQ(chunks->front().data[9], 0) << "colour type grey";
      const auto grey = velno::testing::decode_png(file, true);
      ASSERT_TRUE(grey);
      EXPECT_EQ((*grey)[36 * 612 + 36], 76);
      EXPECT_EQ((*grey)[400 * 612 + 300], 255);
    } else {
      const auto decoded = velno::testing::decode_jpeg(file);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->components, 1);
      EXPECT_EQ(decoded->pixels[36 * 612 + 36], 76);
      EXPECT_EQ(decoded->pixels[400 * 612 + 300], 255);
    }
  }
}

// EXPECT rather than ASSERT lets the caller go on and compare the output even after a non-zero
// exit.
std::string tool_output(const std::vector<std::string>& argv) {
  const auto run = velno::testing::run_tool(argv);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

// For each of the five levels, ImageMagick's estimate of the quality must equal the table entry
// for that level. The sampling 1x1 on all three components shows that chroma is not subsampled.
TEST_F(ExportJob, JpegCarriesTheProfileAfterItsJfifHeaderAndTheQualityOfItsLevel) {
  for (std::uint8_t level = 0; level < 5; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    ExportImagesRequest r = request(false);
    r.quality_level = level;
    r.folder_name = "level" + std::to_string(level);
    ASSERT_TRUE(run(red_square_page(), r));
    const fs::path jpeg = dir_ / r.folder_name / "page_0001.jpg";
    const Bytes file = read_bytes(jpeg);
    // SOI, the encoder's JFIF APP0 (which JFIF readers look for first),
    // then the profile's APP2.
    const auto markers = velno::testing::jpeg_markers(file);
    // There must be at least three markers before the first three are indexed.
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(markers[0], 0xD8);
    EXPECT_EQ(markers[1], 0xE0);
    EXPECT_EQ(markers[2], 0xE2);
    EXPECT_EQ(
        tool_output({"identify", "-format", "%Q %[jpeg:sampling-factor] %wx%h", jpeg.string()}),
        std::to_string(JPEG_QUALITY_BY_LEVEL[level]) + " 1x1,1x1,1x1 612x792");
  }
}

// Every file states the resolution it was drawn at, as other programs read
// it: PNG in a pHYs chunk (pixels per metre, so 150 dpi reads back as 150.01)
// with an sRGB chunk for colour, JPEG as the density of its JFIF header.
TEST_F(ExportJob, FilesStateTheirResolution) {
  // The page is 100 × 50 pt. At 150 dpi its width is 100 × 150 / 72 = 208.3, giving 209 pixels,
  // and at 300 dpi 416.7, giving 417.
  const Bytes pdf = fixture::make_pdf({{100, 50, 0, "1 0 0 rg 0 0 50 50 re f"}});
  const auto be32 = [](std::uint32_t v) {
    return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  const struct {
    std::uint32_t dpi;
    std::uint32_t per_metre;
    std::uint32_t width;
  } resolutions[] = {{72, 2835, 100}, {150, 5906, 209}, {300, 11811, 417}};
  for (const auto& at : resolutions) {
    for (const bool png : {true, false}) {
      for (const bool grey : {false, true}) {
        // Each of the twelve combinations writes into its own folder, because a folder that
        // already exists is refused.
        const std::string name = std::string(png ? "png" : "jpeg") + (grey ? "-grey-" : "-colour-") + std::to_string(at.dpi);
        SCOPED_TRACE(name);
        ExportImagesRequest r = request(png);
        r.dpi = at.dpi;
        r.grayscale = grey;
        r.folder_name = name;
        ASSERT_TRUE(run(pdf, r));
        const fs::path file = dir_ / name / (png ? "page_0001.png" : "page_0001.jpg");
        const Bytes bytes = read_bytes(file);
        const std::string read = tool_output({"identify", "-units", "PixelsPerInch", "-format", "%x %y %w", file.string()});
        if (png) {
          const auto chunks = velno::testing::read_chunks(bytes);
          ASSERT_TRUE(chunks);
          // Grey PNGs carry no sRGB chunk; colour ones carry it before pHYs.
          const std::vector<std::string> kinds =
              grey ? std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}
                   : std::vector<std::string>{"IHDR", "sRGB", "pHYs", "IDAT", "IEND"};
          EXPECT_EQ(velno::testing::chunk_kinds(*chunks), kinds);
          for (const auto& chunk : *chunks) {
            EXPECT_TRUE(chunk.crc_ok) << chunk.type;
            if (chunk.type == "sRGB") {
              EXPECT_EQ(chunk.data, Bytes{0}) << "perceptual";
            }
            if (chunk.type != "pHYs") continue;
            // pHYs holds X and Y pixels per unit as big-endian 32-bit values, then a unit byte.
            // Here both axes take the same value.
            Bytes phys = be32(at.per_metre);
            phys.insert(phys.end(), phys.begin(), phys.end());
            phys.push_back(1);  // metres
            EXPECT_EQ(chunk.data, phys);
          }
          double x = 0, y = 0;
          std::uint32_t width = 0;
          std::istringstream(read) >> x >> y >> width;
          // Read back, 5906 × 0.0254 = 150.01, which is within the 0.015 tolerance, as are 72.009
          // and 299.999.
          EXPECT_NEAR(x, at.dpi, 0.015) << read;
          EXPECT_NEAR(y, at.dpi, 0.015) << read;
          EXPECT_EQ(width, at.width);
        } else {
          // SOI, then APP0: length, "JFIF\0", version, units 1 (inch), X and Y density.
          ASSERT_GE(bytes.size(), 20u);
          // Bytes 2..10 hold the APP0 marker, its length of 16, and "JFIF" with its terminator.
          // Bytes 11..12 are the version and are not checked.
          EXPECT_EQ((Bytes{bytes.begin() + 2, bytes.begin() + 11}), (Bytes{0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}));
          // The density fields are 16-bit big-endian, so the dpi is stored exactly and reads back
          // as an integer.
          const Bytes density = {static_cast<std::uint8_t>(at.dpi >> 8), static_cast<std::uint8_t>(at.dpi)};
          EXPECT_EQ(bytes[13], 1);
          EXPECT_EQ((Bytes{bytes.begin() + 14, bytes.begin() + 16}), density);
          EXPECT_EQ((Bytes{bytes.begin() + 16, bytes.begin() + 18}), density);
          EXPECT_EQ(read, std::to_string(at.dpi) + " " + std::to_string(at.dpi) + " " + std::to_string(at.width));
        }
      }
    }
  }
}

// The profile's colour space is the image's: colour JPEGs carry the sRGB
// profile unchanged, grey ones the grey profile with the sRGB tone curve,
// which a colour-managed reader (ImageMagick's lcms) converts to sRGB
// without changing the grey values. Both are read without a warning.
TEST_F(ExportJob, JpegProfilesMatchTheImage) {
  struct Case {
    bool grey;
    std::string colour_space, description;
    Bytes profile;
  };
  // The expected profile bytes come from the same builders the export uses, so the embedded
  // profile must match them byte for byte.
  const Case cases[] = {
      {false, "RGB ", "sRGB IEC61966-2.1", build_srgb_icc_profile()},
      {true, "GRAY", "Grey, sRGB tone curve (IEC61966-2.1)", build_grey_icc_profile()},
  };
  // There are three grey bars, each 50 pt wide, at 0.2, 0.5 and 0.8; the last quarter of the page
  // is left white.
  const Bytes pdf = fixture::make_pdf({{200, 100, 0,
                                        "0.2 g 0 0 50 100 re f 0.5 g 50 0 50 100 re f "
                                        "0.8 g 100 0 50 100 re f"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    ExportImagesRequest r = request(false);
    r.grayscale = c.grey;
    r.quality_level = 0;
    r.folder_name = c.grey ? "grey" : "colour";
    ASSERT_TRUE(run(pdf, r));
    const fs::path jpeg = dir_ / r.folder_name / "page_0001.jpg";
    EXPECT_EQ(tool_output({"identify", "-format", "%[icc:description]", jpeg.string()}),
              c.description);
    // libpng checks the profile it is given as a PNG's own.
    const std::string as_png = tool_output({"convert", jpeg.string(), (dir_ / (r.folder_name + ".png")).string()});
    EXPECT_EQ(as_png.find("illuminant"), std::string::npos) << as_png;
    const fs::path icc = dir_ / (r.folder_name + ".icc");
    // Converting to a .icc file extracts the embedded profile. The colour case's file is also used
    // as the target profile after the loop.
    tool_output({"convert", jpeg.string(), icc.string()});
    const Bytes extracted = read_bytes(icc);
    EXPECT_EQ(extracted, c.profile);
    ASSERT_GE(extracted.size(), 20u);
    // Bytes 16..19 of an ICC header are the data colour space signature.
    EXPECT_EQ(std::string(extracted.begin() + 16, extracted.begin() + 20), c.colour_space);
  }
  // This depends on the colour case having run first, because that run wrote colour.icc.
  const fs::path grey = dir_ / "grey" / "page_0001.jpg";
  const fs::path converted = dir_ / "converted.ppm";
  tool_output(
      {"convert", grey.string(), "-profile", (dir_ / "colour.icc").string(), converted.string()});
  // At 72 dpi, x = 25, 75, 125 and 175 are the middles of the three bars and of the white strip.
  // Green is rounded to 8 bits in both images and compared.
  for (const int x : {25, 75, 125, 175}) {
    const std::string at = std::to_string(x) + ",50";
    EXPECT_EQ(tool_output({"convert", converted.string(), "-format",
                           "%[fx:int(255*p{" + at + "}.g+0.5)]", "info:"}),
              tool_output({"convert", grey.string(), "-format",
                           "%[fx:int(255*p{" + at + "}.g+0.5)]", "info:"}))
        << "x " << x;
  }
}

// Each higher compression setting gives a file no larger than the one
// before, with the same pixels, on pages of a real manual (a title page and
// a page of text) in colour and in grey.
TEST_F(ExportJob, PngFilesShrinkOverTheCompressionSettings) {
  // The manual comes from an installed package; the assertion message names the package if the
  // file is absent.
  const fs::path manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  ASSERT_TRUE(fs::is_regular_file(manual)) << manual << " is missing (Debian's libtasn1-doc)";
  const Bytes pdf = read_bytes(manual);
  for (const std::uint32_t page : {1u, 8u}) {
    for (const bool grey : {false, true}) {
      SCOPED_TRACE("page " + std::to_string(page) + (grey ? " grey" : " colour"));
      std::uintmax_t before = 0;
      std::optional<Bytes> pixels;
      for (std::uint8_t level = 0; level < 5; ++level) {
        ExportImagesRequest r = request(true, page, page);
        r.dpi = 150;
        r.grayscale = grey;
        r.quality_level = level;
        r.folder_name = "p" + std::to_string(page) + (grey ? "g" : "c") + std::to_string(level);
        ASSERT_TRUE(run(pdf, r));
        const Bytes file = read_bytes(dir_ / r.folder_name / export_image_file_name(page, true));
        // Level 0 has nothing before it to compare against.
        if (level > 0) {
          EXPECT_LE(file.size(), before) << "level " << int{level};
        }
        before = file.size();
        const auto decoded = velno::testing::decode_png(file, grey);
        ASSERT_TRUE(decoded);
        // The first level's decoded pixels are the reference, so every level must decode to
        // identical pixels.
        if (!pixels) pixels = *decoded;
        EXPECT_TRUE(*decoded == *pixels) << "level " << int{level};
      }
    }
  }
}

// The request 5..3 is swapped, and the files carry their page numbers. Progress counts pages done
// out of the total (1..3 of 3), not page numbers.
TEST_F(ExportJob, RangesAreWrittenInAscendingOrderWithTheirPageNumbers) {
  const Bytes ten = fixture::make_blank_pdf(10);
  ASSERT_TRUE(run(ten, request(true, 5, 3)));
  EXPECT_EQ(files_in(out()),
            (std::vector<std::string>{"page_0003.png", "page_0004.png", "page_0005.png"}));
  EXPECT_EQ(progress_,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {2, 3}, {3, 3}}));

  // Pages 20..30 of a ten-page document shrink to page 10 alone.
  ExportImagesRequest beyond = request(false, 20, 30);
  beyond.folder_name = "beyond";
  ASSERT_TRUE(run(ten, beyond));
  EXPECT_EQ(files_in(dir_ / "beyond"), std::vector<std::string>{"page_0010.jpg"});
  EXPECT_EQ(progress_, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}}));
}

// A request of 20 dpi still gives 100 pixels, so it was raised to 72. A request of 1000 gives 834
// = ceil(100 × 600 / 72), so it was lowered to 600.
TEST_F(ExportJob, ResolutionIsClampedAgain) {
  const Bytes page = fixture::make_pdf({{100, 100, 0, ""}});
  for (const auto& [dpi, side] : {std::pair{20u, 100u}, std::pair{1000u, 834u}}) {
    ExportImagesRequest r = request(true);
    r.dpi = dpi;
    r.folder_name = "dpi" + std::to_string(dpi);
    ASSERT_TRUE(run(page, r));
    const auto chunks =
        velno::testing::read_chunks(read_bytes(dir_ / r.folder_name / "page_0001.png"));
    ASSERT_TRUE(chunks);
    const Bytes& ihdr = chunks->front().data;
    // IHDR bytes 2..3 are the low half of the big-endian width; the high half is zero at these
    // sizes.
    EXPECT_EQ(std::uint32_t{ihdr[2]} << 8 | ihdr[3], side) << dpi;
  }
}

TEST_F(ExportJob, TheFolderMustBeNew) {
  const Bytes pdf = red_square_page();
  // This is the message for a name that is already taken.
  const std::string taken = "同名のフォルダが既に存在します。別名を指定してください。";
  fs::create_directory(dir_ / "folder");
  fixture::write_file(dir_ / "file", {'x'});
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  // An existing folder, a file whose name matches once " file " is trimmed, and a dangling symlink
  // all count as taken. Nothing inside them is touched.
  for (const char* name : {"folder", " file ", "dangling"}) {
    ExportImagesRequest r = request(true);
    r.folder_name = name;
    auto result = run(pdf, r);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), taken) << name;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(read_bytes(dir_ / "file"), Bytes{'x'});

  ExportImagesRequest missing = request(true);
  // The export does not create missing parent folders, so creation fails, and nothing appears
  // under dir_.
  missing.base_dir = dir_ / "no" / "such";
  auto result = run(pdf, missing);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("フォルダ作成に失敗しました: ")) << result.error();
  EXPECT_FALSE(fs::exists(dir_ / "no"));

  // An invalid name is refused before any folder is made.
  ExportImagesRequest refused = request(true);
  refused.folder_name = "a:b";
  result = run(pdf, refused);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "フォルダ名に使用できない文字が含まれています。");
  EXPECT_FALSE(fs::exists(dir_ / "a:b"));

  ExportImagesRequest trimmed = request(true);
  trimmed.folder_name = "\u3000 pics \t";
  ASSERT_TRUE(run(pdf, trimmed));
  EXPECT_TRUE(fs::exists(dir_ / "pics" / "page_0001.png"));
}

TEST_F(ExportJob, AnExistingFileIsNeverReplaced) {
  // The file appears in the new folder just before its page is written.
  const ExportImagesRequest r = request(true);
  // export_page_images is called directly so the progress callback can plant a file. Progress for
  // page 1 comes before that page is written.
  auto result = export_page_images(*pdfium_, red_square_page(), std::nullopt, r, [this](std::uint32_t, std::uint32_t) {
    fixture::write_file(out() / "page_0001.png", {'m', 'i', 'n', 'e'});
  });
  ASSERT_FALSE(result);
  EXPECT_TRUE(japanese_text(result.error().message).starts_with("ファイル作成に失敗しました: ")) << result.error().message;
  EXPECT_EQ(read_bytes(out() / "page_0001.png"), (Bytes{'m', 'i', 'n', 'e'}));
  // Only the planted file remains, still holding "mine".
  EXPECT_EQ(files_in(out()), std::vector<std::string>{"page_0001.png"}) << "no temporary file left";
}

TEST_F(ExportJob, AFileThatCannotBeWrittenOutIsNotLeftHalfWritten) {
  // A file size limit makes the write fail as a full disk would, in a child.
  // It is set before the second page, once the document and the page buffer
  // (memory files, which the limit covers too) are made. The pages are small
  // enough to be encoded on the child's one thread.
  const Bytes small = fixture::make_pdf({{100, 100, 0, "1 0 0 rg 10 10 50 50 re f"},
                                         {100, 100, 0, "0 0 1 rg 10 10 50 50 re f"}});
  // The file size limit must not reach the test process, so the export runs in a forked child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    // The pages drawn in the child itself: the helpers' threads stayed behind in the parent.
    InProcessHelperJobs in_process;
    const auto result = export_page_images(in_process, small, std::nullopt, request(true, 1, 2),
                                           [](std::uint32_t current, std::uint32_t) {
                                             // 50 bytes is below the size of any PNG.
                                             const rlimit cap{50, 50};  // below any PNG
                                             // The limit is set only when page 2 is announced, so
                                             // page 1 is written in full first.
                                             if (current == 2) setrlimit(RLIMIT_FSIZE, &cap);
                                           });
    // The exit status carries the verdict back to the parent. _exit skips the test framework's
    // exit handlers in the child.
    _exit(!result && result.error().pages_written == 1 &&
                  japanese_text(result.error().message).starts_with("書き込みに失敗しました: ") &&
                  message_details(result.error().message).at(0).starts_with("cannot write ")
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Page 2's partly written file is gone; only page 1 remains.
  EXPECT_EQ(files_in(out()), std::vector<std::string>{"page_0001.png"});
}

// The width is 8000 × 600 / 72 = 66666.7, giving 66667. The height is 10 × 600 / 72 = 83.3, giving
// 84.
TEST_F(ExportJob, APageTooWideForJpegFailsCleanlyAndWorksAsPng) {
  // 8000 pt at 600 dpi is 66,667 pixels.
  const Bytes wide = fixture::make_pdf({{8000, 10, 0, "0 0 1 rg 0 0 100 10 re f"}});
  ExportImagesRequest r = request(false);
  r.dpi = 600;
  auto result = run(wide, r);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("JPEGエンコードに失敗しました: ")) << result.error();
  EXPECT_EQ(message_details(failure_),
            std::vector<std::string>{"the page image is 66667 x 84 pixels; JPEG allows at most 65500 a side"});
  // The check fails before any page, so no folder is left behind.
  EXPECT_FALSE(fs::exists(out())) << "no folder without a page";

  r.png = true;
  r.folder_name = "png";
  ASSERT_TRUE(run(wide, r));
  const auto chunks = velno::testing::read_chunks(read_bytes(dir_ / "png" / "page_0001.png"));
  ASSERT_TRUE(chunks);
  // The PNG width is 0x0001046B = 65536 + 1131 = 66667, and the height is 84.
  EXPECT_EQ((Bytes{chunks->front().data.begin(), chunks->front().data.begin() + 8}),
            (Bytes{0, 1, 0x04, 0x6B, 0, 0, 0, 84}));
}

TEST_F(ExportJob, APageTooLargeForMemoryEndsTheExportWithTheEarlierPagesKept) {
  // The third page would need terabytes at 600 dpi.
  std::vector<fixture::Page> pages(5);
  // At 600 dpi each side is about 1,666,667 pixels; at four bytes a pixel that is about 11 TB.
  pages[2].width = pages[2].height = 200000;
  ExportImagesRequest r = request(true, 1, 5);
  r.dpi = 600;
  auto result = run(fixture::make_pdf(pages), r);
  ASSERT_FALSE(result);
  // The message reads: rendering failed, out of memory.
  EXPECT_EQ(result.error(), "レンダリングに失敗しました: メモリーが足りません。");
  EXPECT_EQ(files_in(out()), (std::vector<std::string>{"page_0001.png", "page_0002.png"}));
  EXPECT_EQ(written_, 2u);
  // Progress was reported for page 3 before drawing it failed, and pages 1 and 2 stay on disk.
  EXPECT_EQ(progress_.back(), (std::pair<std::uint32_t, std::uint32_t>{3, 5}));
}

TEST_F(ExportJob, ProtectedDocumentsOpenWithTheirPassword) {
  std::vector<fixture::Page> pages(3);
  const Bytes plain = fixture::make_pdf(pages);
  const struct {
    const char* kind;
    Bytes document;
    std::optional<std::string> password;
  } cases[] = {
      {"AES-256, user password", fixture::encrypt_pdf(plain, "pw", "owner", fixture::Encryption::aes256), "pw"},
      {"AES-256, owner password", fixture::encrypt_pdf(plain, "pw", "owner", fixture::Encryption::aes256), "owner"},
      {"RC4, user password", fixture::encrypt_pdf(plain, "pw", "owner", fixture::Encryption::rc4_128), "pw"},
      {"owner password only", fixture::encrypt_pdf(plain, "", "owner", fixture::Encryption::aes128), std::nullopt},
  };
  for (const auto& c : cases) {
    ExportImagesRequest r = request(true, 1, 3);
    ASSERT_TRUE(run(c.document, r, c.password)) << c.kind;
    EXPECT_EQ(files_in(out()), (std::vector<std::string>{"page_0001.png", "page_0002.png", "page_0003.png"}))
        << c.kind;
    // The folder is removed so the next case can write to "out" again.
    fs::remove_all(out());
  }
}

TEST_F(ExportJob, AFailureBeforeTheFirstPageLeavesNoFolder) {
  const Bytes locked =
      fixture::encrypt_pdf(red_square_page(), "pw", "owner", fixture::Encryption::aes256);
  const struct {
    const char* kind;
    Bytes document;
    std::optional<std::string> password;
  } cases[] = {
      {"no password", locked, std::nullopt},
      {"a wrong password", locked, "wrong"},
      {"not a PDF", Bytes{'n', 'o', 't', ' ', 'p', 'd', 'f'}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = run(c.document, request(true), c.password);
    ASSERT_FALSE(result) << c.kind;
    // Each of these failures is reported as the PDF failing to load, before any folder is created.
    EXPECT_TRUE(result.error().starts_with("PDF読み込みに失敗しました: ")) << result.error();
    EXPECT_EQ(written_, 0u) << c.kind;
    EXPECT_FALSE(fs::exists(out())) << c.kind;
  }
  // The folder's name is free again for the next try.
  ASSERT_TRUE(run(locked, request(true), "pw"));
  EXPECT_EQ(files_in(out()), std::vector<std::string>{"page_0001.png"});
}

TEST_F(ExportJob, FormFieldsAreDrawn) {
  const std::vector<fixture::Page> pages{{612, 792, 0, ""}};
  ExportImagesRequest r = request(true);
  r.grayscale = true;
  r.folder_name = "plain";
  ASSERT_TRUE(run(fixture::make_pdf(pages), r));
  r.folder_name = "form";
  // The field is on the first page with left 100, bottom 600, right 400 and top 640, and it has no
  // appearance stream.
  ASSERT_TRUE(run(fixture::make_pdf(pages, {{0, 100, 600, 400, 640, "FIELD VALUE"}}), r));
  const auto plain = velno::testing::decode_png(read_bytes(dir_ / "plain" / "page_0001.png"), true);
  const auto form = velno::testing::decode_png(read_bytes(dir_ / "form" / "page_0001.png"), true);
  ASSERT_TRUE(plain && form);
  // The field's box, rows 152..192 from the top at 72 dpi.
  std::size_t dark_plain = 0, dark_form = 0;
  // From the top, rows run 792 − 640 = 152 to 792 − 600 = 192. Columns 100..400 match the field's
  // left and right edges at 72 dpi.
  for (std::size_t y = 152; y < 192; ++y) {
    for (std::size_t x = 100; x < 400; ++x) {
      dark_plain += (*plain)[y * 612 + x] < 128;
      dark_form += (*form)[y * 612 + x] < 128;
    }
  }
  EXPECT_EQ(dark_plain, 0u);
  // The blank page has no dark pixels there, so more than 50 dark pixels on the form page can only
  // come from the drawn value.
  EXPECT_GT(dark_form, 50u) << "the field's value is drawn";
}

}  // namespace
}  // namespace velno
