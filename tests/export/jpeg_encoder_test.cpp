// The JPEG encoder: 4:4:4 baseline files that decode to the same pixels
// whether written in one pass or in strips joined by restart markers, grey
// by the fixed formula, and failures that come back as texts.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "export/jpeg_encoder.hpp"
#include "image/worker_pool.hpp"
#include "jpeg_decode.hpp"

namespace velno {
namespace {

using testing::decode_jpeg;
using testing::jpeg_markers;
using Bytes = std::vector<std::uint8_t>;

// BGRA rows: ramps, noise, flat runs and some transparent pixels, with
// padding after each row.
Bytes make_bgra(std::uint32_t width, std::uint32_t height, std::size_t stride) {
  Bytes bytes(stride * height, 0x5A);
  std::uint32_t noise = 987654321;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &bytes[stride * y + 4 * x];
      noise = noise * 1103515245u + 12345u;
      switch ((y / 9 + x / 31) % 4) {
        case 0:
          p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 128,
          p[3] = 255;
          break;
        case 1:
          p[0] = p[1] = p[2] = static_cast<std::uint8_t>(noise >> 24), p[3] = 255;
          break;
        case 2:
          p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
          break;
        default:
          p[0] = p[1] = p[2] = p[3] = 0;  // transparent: white once laid over white
          break;
      }
    }
  }
  return bytes;
}

JpegPixels pixels_of(const Bytes& bytes, std::uint32_t width, std::uint32_t height,
                     std::size_t stride, JpegInput input) {
  return JpegPixels{bytes, width, height, stride, input};
}

TEST(JpegEncoder, StripsDecodeToThePixelsOfOnePass) {
  WorkerPool three(3);
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {17, 13}, {8, 64}, {333, 257}, {1100, 700}};
  for (const JpegInput input : {JpegInput::bgra_on_white, JpegInput::bgra_on_white_grey}) {
    const bool grey = input == JpegInput::bgra_on_white_grey;
    for (const auto& [width, height] : sizes) {
      const std::size_t stride = std::size_t{width} * 4 + 8;
      const Bytes bytes = make_bgra(width, height, stride);
      const JpegPixels pixels = pixels_of(bytes, width, height, stride, input);
      const auto whole = encode_jpeg(pixels, 85, JpegStripOptions{height, &three});
      ASSERT_TRUE(whole) << whole.error();
      const auto reference = decode_jpeg(*whole);
      ASSERT_TRUE(reference);
      EXPECT_EQ(reference->restart_interval, 0u);
      EXPECT_EQ(reference->components, grey ? 1 : 3);
      for (const auto& factors : reference->sampling)
        EXPECT_EQ(factors, std::make_pair(1, 1)) << "4:4:4";
      // 1 and 9 rows are rounded up to whole MCU rows of 8.
      for (const std::uint32_t strip_rows : {1u, 9u, 24u, 0u}) {
        SCOPED_TRACE((grey ? "grey " : "colour ") + std::to_string(width) + "x" +
                     std::to_string(height) + " strip rows " + std::to_string(strip_rows));
        const auto jpeg = encode_jpeg(pixels, 85, JpegStripOptions{strip_rows, &three});
        ASSERT_TRUE(jpeg) << jpeg.error();
        std::string error;
        const auto decoded = decode_jpeg(*jpeg, &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(decoded->width, width);
        EXPECT_EQ(decoded->height, height);
        EXPECT_TRUE(decoded->pixels == reference->pixels);
        const std::uint32_t rows = strip_rows == 0 ? 0 : std::max(8u, (strip_rows + 7) / 8 * 8);
        if (rows != 0 && rows < height) {
          EXPECT_EQ(decoded->restart_interval, rows / 8 * ((width + 7) / 8));
        }
        // SOI, the encoder's JFIF APP0 first, the frame a baseline one.
        const auto markers = jpeg_markers(*jpeg);
        ASSERT_GE(markers.size(), 3u);
        EXPECT_EQ(markers[0], 0xD8);
        EXPECT_EQ(markers[1], 0xE0);
        EXPECT_NE(std::find(markers.begin(), markers.end(), 0xC0), markers.end());
        EXPECT_EQ(jpeg->back(), 0xD9);
      }
    }
  }
}

TEST(JpegEncoder, ColourAndGreyOverWhite) {
  // Red, transparent, and half-transparent blue (premultiplied).
  const Bytes bytes = [] {
    Bytes b;
    for (int i = 0; i < 64 * 64; ++i) b.insert(b.end(), {0, 0, 255, 255});
    for (int i = 0; i < 64 * 64; ++i) b.insert(b.end(), {0, 0, 0, 0});
    for (int i = 0; i < 64 * 64; ++i) b.insert(b.end(), {128, 0, 0, 128});
    return b;
  }();
  const auto near = [](int value, int want) { return std::abs(value - want) <= 1; };
  auto grey = encode_jpeg(pixels_of(bytes, 64, 192, 0, JpegInput::bgra_on_white_grey), 95);
  ASSERT_TRUE(grey) << grey.error();
  auto decoded = decode_jpeg(*grey);
  ASSERT_TRUE(decoded);
  // (299 × 255 + 500) / 1000 = 76; white; blue 255 over white gives (127, 127, 255): 142.
  EXPECT_EQ(decoded->pixels[32 * 64 + 32], 76);
  EXPECT_EQ(decoded->pixels[96 * 64 + 32], 255);
  EXPECT_PRED2(near, decoded->pixels[160 * 64 + 32],
               (299 * 127 + 587 * 127 + 114 * 255 + 500) / 1000);

  auto colour = encode_jpeg(pixels_of(bytes, 64, 192, 0, JpegInput::bgra_on_white), 95);
  ASSERT_TRUE(colour) << colour.error();
  decoded = decode_jpeg(*colour);
  ASSERT_TRUE(decoded);
  const auto rgb = [&](std::size_t y) {
    const std::uint8_t* p = &decoded->pixels[(y * 64 + 32) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> red = rgb(32), white = rgb(96), blue = rgb(160);
  EXPECT_TRUE(near(red[0], 254) || red[0] == 255) << red[0];
  EXPECT_PRED2(near, red[1], 0);
  EXPECT_EQ(white, (std::vector<int>{255, 255, 255}));
  EXPECT_PRED2(near, blue[0], 127);
  EXPECT_PRED2(near, blue[2], 255);
}

TEST(JpegEncoder, RefusesWhatItCannotWrite) {
  const Bytes pixel = {0, 0, 0, 255};
  struct Case {
    std::uint32_t width, height;
    int quality;
    std::string message;
  };
  const Case cases[] = {
      {65501, 1, 75, "the image is 65501 x 1 pixels; JPEG allows at most 65500 a side"},
      {1, 70000, 75, "the image is 1 x 70000 pixels; JPEG allows at most 65500 a side"},
      {1, 1, 0, "quality 0 is not 1 to 100"},
      {1, 1, 101, "quality 101 is not 1 to 100"},
      {0, 1, 75, "the image is empty"},
      {2, 1, 75, "the pixels are shorter than the image"},
  };
  for (const Case& c : cases) {
    const auto jpeg =
        encode_jpeg(JpegPixels{pixel, c.width, c.height, 0, JpegInput::bgra_on_white}, c.quality);
    ASSERT_FALSE(jpeg) << c.message;
    EXPECT_EQ(jpeg.error(), c.message);
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The address-space limit below would starve the sanitizer's own memory.
constexpr const char* kOutOfMemoryChild = "VELNO_JPEG_OUT_OF_MEMORY_CHILD";

std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In a fresh process (this program started again), whose heap holds nothing
// that a large block could be cut from: noise at quality 100 outgrows the
// first guess at the output size, so the output must grow while libjpeg
// runs, and with the address space ending just above what the process holds
// that growth fails inside libjpeg. 0: a failure text naming the memory came
// back; 1: no failure; 2: another failure.
int out_of_memory_child() {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const std::uint32_t side = 2048;
  Bytes bytes(std::size_t{side} * side * 4);
  std::uint32_t noise = 1;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
  WorkerPool none(0);
  const rlim_t limit = mapped_bytes() + 3 * 1024 * 1024;
  const rlimit cap{limit, limit};
  setrlimit(RLIMIT_AS, &cap);
  const auto jpeg = encode_jpeg(pixels_of(bytes, side, side, 0, JpegInput::bgra_on_white), 100,
                                JpegStripOptions{0, &none});
  if (jpeg) return 1;
  std::fprintf(stderr, "%s\n", jpeg.error().c_str());
  return jpeg.error().find("memory") != std::string::npos ? 0 : 2;
}

// Runs before the tests: the started-again program is only the child.
[[maybe_unused]] const bool kIsOutOfMemoryChild = [] {
  if (std::getenv(kOutOfMemoryChild) != nullptr) _exit(out_of_memory_child());
  return false;
}();

TEST(JpegEncoder, OutOfMemoryInsideTheLibraryComesBack) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kOutOfMemoryChild, "1", 1);
    execl("/proc/self/exe", "/proc/self/exe", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the encoder ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace velno
