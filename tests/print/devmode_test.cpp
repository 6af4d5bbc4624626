// The settings blob read as hostile input, and written so it reads back.
#include "print/devmode.hpp"

#include <gtest/gtest.h>

namespace velno::print {
namespace {

// Tests the settings blob codec. write_devmode lays out a 220-byte public part, then a private
// part, and dmDriverExtra gives the private part's length. read_devmode treats its input as
// hostile. It rejects a blob whose sizes disagree or that exceeds kDevModeMaxSize. A malformed
// private part does not fail the read; the affected options are dropped. Both reading and writing
// keep only allow-listed options with plain values, in allow-list order. The helpers build a
// sample settings value and hand-made private parts.
DevModeSettings sample_settings() {
  DevModeSettings s;
  s.device_name = "velno-color";
  s.fields = kFieldOrientation | kFieldPaperSize | kFieldColor;
  s.orientation = kOrientLandscape;
  s.paper_size = 9;
  s.color = kColorMonochrome;
  s.options = {{"media", "iso_a4_210x297mm"}, {"print-color-mode", "monochrome"}, {"output-bin", "face-down"}};
  return s;
}

// A blob with the given private part after a valid public part.
DevMode blob_with_private(std::vector<std::uint8_t> part) {
  // An empty settings value gives a valid public part. Anything after the public part is cut off
  // before the new part is appended, and dmDriverExtra is set to match.
  DevMode blob = write_devmode(DevModeSettings{});
  blob.resize(kDevModePublicSize);
  blob.insert(blob.end(), part.begin(), part.end());
  write_u16(blob, dm::kDriverExtra, static_cast<std::uint16_t>(part.size()));
  return blob;
}

// The layout is four magic bytes, a two-byte version of 1, then the count, low byte first. Each
// option is a length byte and its bytes, the name first and then the value.
std::vector<std::uint8_t> private_part(std::uint16_t count,
                                       const std::vector<std::pair<std::string, std::string>>& options) {
  std::vector<std::uint8_t> part = {'V', 'L', 'N', 'O', 1, 0, static_cast<std::uint8_t>(count & 0xFF),
                                    static_cast<std::uint8_t>(count >> 8)};
  for (const auto& [name, value] : options) {
    part.push_back(static_cast<std::uint8_t>(name.size()));
    part.insert(part.end(), name.begin(), name.end());
    part.push_back(static_cast<std::uint8_t>(value.size()));
    part.insert(part.end(), value.begin(), value.end());
  }
  return part;
}

TEST(DevMode, WritesThePublicLayoutAndReadsItBack) {
  const DevMode blob = write_devmode(sample_settings());
  ASSERT_GE(blob.size(), kDevModePublicSize);
  // dmDriverExtra is exactly the bytes past the 220-byte public part. kOrientLandscape is stored
  // as 2 and kColorMonochrome as 1.
  EXPECT_EQ(read_u16(blob, dm::kSize), 220);
  EXPECT_EQ(read_u16(blob, dm::kDriverExtra), blob.size() - 220);
  EXPECT_EQ(read_u16(blob, dm::kSpecVersion), 0x0401);
  EXPECT_EQ(read_u32(blob, dm::kFields), kFieldOrientation | kFieldPaperSize | kFieldColor);
  EXPECT_EQ(read_i16(blob, dm::kOrientation), 2);
  EXPECT_EQ(read_u16(blob, dm::kPaperSize), 9);
  EXPECT_EQ(read_i16(blob, dm::kColor), 1);
  EXPECT_EQ(blob[0], 'v');  // the device name in UTF-16LE
  EXPECT_EQ(blob[1], 0);
  auto back = read_devmode(blob);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, sample_settings());
}

TEST(DevMode, DeviceNameKeepsThirtyOneUnitsAndNoHalfPair) {
  DevModeSettings s;
  s.device_name = std::string(30, 'a') + "\xF0\x9F\x96\xA8";  // 30 units, then a surrogate pair
  auto back = read_devmode(write_devmode(s));
  ASSERT_TRUE(back);
  // Thirty units plus a two-unit pair would need 32 units, so the whole pair is dropped rather
  // than half of it. The five-character Japanese name fits and round-trips.
  EXPECT_EQ(back->device_name, std::string(30, 'a'));
  s.device_name = "プリンター";
  EXPECT_EQ(read_devmode(write_devmode(s))->device_name, "プリンター");
}

TEST(DevMode, RefusesBlobsWhoseSizesDoNotAgree) {
  const DevMode good = write_devmode(sample_settings());
  DevMode wrong_size = good;
  // 156 disagrees with the 220 the layout requires.
  write_u16(wrong_size, dm::kSize, 156);
  DevMode wrong_extra = good;
  write_u16(wrong_extra, dm::kDriverExtra, 3);
  DevMode grown = good;
  grown.push_back(0);  // one byte more than dmDriverExtra says
  // A private part of kDevModeMaxSize − 219 bytes makes the blob one byte over the limit. The
  // check below, one byte shorter, lands exactly on the limit and is accepted.
  DevMode huge = blob_with_private(std::vector<std::uint8_t>(kDevModeMaxSize - 219, 0));
  const std::pair<const char*, DevMode> cases[] = {
      {"empty", {}},
      {"short", DevMode(219, 0)},
      {"zero public part", DevMode(220, 0)},
      {"dmSize", wrong_size},
      {"dmDriverExtra", wrong_extra},
      {"trailing byte", grown},
      {"too long", huge},
  };
  for (const auto& [what, blob] : cases) EXPECT_FALSE(read_devmode(blob).has_value()) << what;
  EXPECT_TRUE(read_devmode(blob_with_private(std::vector<std::uint8_t>(kDevModeMaxSize - 220, 0))).has_value());
}

TEST(DevMode, KeepsOnlyAllowedOptionsWithPlainValues) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> part;
    std::vector<CupsOption> kept;
  };
  // Each lambda spoils one well-formed part in one way: a missing last byte, a bad magic byte,
  // version 2, or a byte past the last option.
  const std::vector<std::uint8_t> truncated = [] {
    auto p = private_part(1, {{"media", "iso_a4_210x297mm"}});
    p.pop_back();
    return p;
  }();
  const std::vector<std::uint8_t> wrong_magic = [] {
    auto p = private_part(1, {{"media", "iso_a4_210x297mm"}});
    p[0] = 'X';
    return p;
  }();
  const std::vector<std::uint8_t> wrong_version = [] {
    auto p = private_part(1, {{"media", "iso_a4_210x297mm"}});
    p[4] = 2;
    return p;
  }();
  const std::vector<std::uint8_t> left_over = [] {
    auto p = private_part(1, {{"media", "iso_a4_210x297mm"}});
    p.push_back(0);
    return p;
  }();
  // The expected lists show the rules. A space, a semicolon or an empty value drops an option, as
  // does a value of 65 bytes, while a 64-byte value is kept. When the count disagrees with the
  // bytes, or the header is damaged, every option is lost.
  const Case cases[] = {
      {"no private part", {}, {}},
      {"well formed, sorted into allow-list order",
       private_part(2, {{"sides", "two-sided-long-edge"}, {"media", "iso_a4_210x297mm"}}),
       {{"media", "iso_a4_210x297mm"}, {"sides", "two-sided-long-edge"}}},
      {"unknown option dropped", private_part(2, {{"job-hold-until", "indefinite"}, {"media", "na_letter_8.5x11in"}}),
       {{"media", "na_letter_8.5x11in"}}},
      {"device-uri dropped", private_part(1, {{"device-uri", "file:/etc/passwd"}}), {}},
      {"bad values dropped",
       private_part(5, {{"media", "a4 x"},
                        {"sides", "one-sided;two"},
                        {"output-bin", ""},
                        {"media-type", std::string(65, 'a')},
                        {"media-source", std::string(64, 'b')}}),
       {{"media-source", std::string(64, 'b')}}},
      {"a repeated name keeps the first", private_part(2, {{"media", "iso_a5_148x210mm"}, {"media", "iso_a4_210x297mm"}}),
       {{"media", "iso_a5_148x210mm"}}},
      {"huge count", private_part(0xFFFF, {{"media", "iso_a4_210x297mm"}}), {}},
      {"count below the options", private_part(0, {{"media", "iso_a4_210x297mm"}}), {}},
      {"truncated", truncated, {}},
      {"wrong magic", wrong_magic, {}},
      {"wrong version", wrong_version, {}},
      {"bytes left over", left_over, {}},
      {"header only, cut", {'V', 'L', 'N'}, {}},
  };
  for (const auto& c : cases) {
    auto read = read_devmode(blob_with_private(c.part));
    // A damaged private part never fails the whole read; only the options are lost.
    ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error();
    EXPECT_EQ(read->options, c.kept) << c.what;
  }
}

TEST(DevMode, NeverWritesAnOptionOffTheAllowList) {
  DevModeSettings s;
  // Writing filters the same way: the off-list name and the value with a space never reach the
  // blob.
  s.options = {{"device-uri", "file:/tmp/x"}, {"media", "bad value"}, {"sides", "one-sided"}};
  auto back = read_devmode(write_devmode(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->options, (std::vector<CupsOption>{{"sides", "one-sided"}}));
  s = {};
  // set_option ignores names off the allow list, replaces an existing value, and keeps allow-list
  // order. That is why media comes before output-bin even though it was set later.
  s.set_option("printer-uri", "ipp");
  s.set_option("output-bin", "top");
  s.set_option("media", "iso_a4_210x297mm");
  s.set_option("media", "iso_a5_148x210mm");
  EXPECT_EQ(s.options, (std::vector<CupsOption>{{"media", "iso_a5_148x210mm"}, {"output-bin", "top"}}));
}

}  // namespace
}  // namespace velno::print
