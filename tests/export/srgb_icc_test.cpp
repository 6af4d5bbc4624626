// The sRGB profile's bytes and the APP2 segment that carries it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/srgb_icc.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes at `at` as a big-endian value, the byte order of every ICC header and tag field
// checked below.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
// This builds the string from n raw bytes, so embedded NULs stay and "desc\0\0\0\0" compares all 8
// bytes.
std::string text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}
// This is true when n is 0.
bool zero(const Bytes& b, std::size_t at, std::size_t n) {
  for (std::size_t i = at; i < at + n; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(SrgbProfile, Header) {
  const Bytes p = build_srgb_icc_profile();
  ASSERT_EQ(p.size(), 1004u);
  EXPECT_EQ(p, build_srgb_icc_profile()) << "the same bytes every time";
  // The leading big-endian size field must be 0x3EC, which is 1004 and matches the asserted
  // length.
  EXPECT_EQ((Bytes{p.begin(), p.begin() + 4}), (Bytes{0x00, 0x00, 0x03, 0xEC}));
  EXPECT_EQ(be32(p, 4), 0u);
  EXPECT_EQ((Bytes{p.begin() + 8, p.begin() + 12}), (Bytes{0x02, 0x10, 0x00, 0x00}));
  EXPECT_EQ(text(p, 12, 12), "mntrRGB XYZ ");
  const std::uint16_t date[] = {1999, 12, 1, 0, 0, 0};
  // These are six big-endian 16-bit fields starting at byte 24.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(be16(p, 24 + 2 * i), date[i]) << i;
  EXPECT_EQ(text(p, 36, 4), "acsp");
  EXPECT_TRUE(zero(p, 40, 28)) << "platform, flags, device, attributes, intent";
  // The illuminant is ICC's D50 exactly; the white point (wtpt) keeps the
  // profile's own rounding of it.
  EXPECT_EQ(be32(p, 68), 0x0000F6D6u);
  EXPECT_EQ(be32(p, 72), 0x00010000u);
  EXPECT_EQ(be32(p, 76), 0x0000D32Du);
  EXPECT_EQ(text(p, 80, 4), "IEC ");
  // The rest of the 128-byte header is zero, up to the tag count at byte 128.
  EXPECT_TRUE(zero(p, 84, 44));
}

TEST(SrgbProfile, TagTableAndContents) {
  const Bytes p = build_srgb_icc_profile();
  ASSERT_EQ(p.size(), 1004u);
  EXPECT_EQ((Bytes{p.begin() + 128, p.begin() + 132}), (Bytes{0, 0, 0, 9}));
  struct Entry {
    const char* signature;
    std::uint32_t offset, size;
  };
  // The three TRC entries share one offset, so the profile holds a single curve, and 480+524 ends
  // exactly at byte 1004.
  const Entry table[] = {{"desc", 240, 108}, {"cprt", 348, 52},  {"wtpt", 400, 20},
                         {"rXYZ", 420, 20},  {"gXYZ", 440, 20},  {"bXYZ", 460, 20},
                         {"rTRC", 480, 524}, {"gTRC", 480, 524}, {"bTRC", 480, 524}};
  for (std::size_t i = 0; i < 9; ++i) {
    // Each tag entry is 12 bytes: a signature, then a big-endian offset and size.
    const std::size_t at = 132 + 12 * i;
    EXPECT_EQ(text(p, at, 4), table[i].signature);
    EXPECT_EQ(be32(p, at + 4), table[i].offset) << table[i].signature;
    EXPECT_EQ(be32(p, at + 8), table[i].size) << table[i].signature;
  }

  EXPECT_EQ(text(p, 240, 8), std::string("desc\0\0\0\0", 8));
  // 18 is the ASCII length including its NUL, so the text spans 252..270 and zeros fill the tag
  // through 348.
  EXPECT_EQ(be32(p, 248), 18u);
  EXPECT_EQ(text(p, 252, 18), std::string("sRGB IEC61966-2.1\0", 18));
  EXPECT_TRUE(zero(p, 270, 78)) << "Unicode and ScriptCode parts, padding";

  EXPECT_EQ(text(p, 348, 8), std::string("text\0\0\0\0", 8));
  // The cprt text runs from 356 after its 8-byte header, and 356+42+2 padding bytes reach the wtpt
  // tag at 400.
  const std::string notice = text(p, 356, 42);
  EXPECT_NE(notice.find("1999"), std::string::npos) << notice;
  for (char c : notice) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << notice;
  EXPECT_TRUE(zero(p, 398, 2)) << "NUL and padding";

  const std::uint32_t xyz[4][3] = {{0x0000F6DC, 0x00010000, 0x0000D33A},
                                   {0x00006FA2, 0x000038F5, 0x00000390},
                                   {0x00006299, 0x0000B785, 0x000018DA},
                                   {0x000024A0, 0x00000F84, 0x0000B6C7}};
  // There are four 20-byte XYZ tags (wtpt, rXYZ, gXYZ, bXYZ in table order): an 8-byte header,
  // then three four-byte values.
  for (std::size_t t = 0; t < 4; ++t) {
    const std::size_t at = 400 + 20 * t;
    EXPECT_EQ(text(p, at, 8), std::string("XYZ \0\0\0\0", 8));
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(be32(p, at + 8 + 4 * c), xyz[t][c]) << t << c;
  }

  EXPECT_EQ(text(p, 480, 8), std::string("curv\0\0\0\0", 8));
  // There are 256 entries of 16 bits from byte 492, and 492+2*256=1004 is the profile's end.
  EXPECT_EQ(be32(p, 488), 256u);
  const std::pair<std::size_t, std::uint16_t> entries[] = {
      {0, 0},       {1, 20},      {10, 199},    {11, 219},   {64, 3360},
      {128, 14146}, {192, 34544}, {254, 64952}, {255, 65535}};
  for (const auto& [j, value] : entries) EXPECT_EQ(be16(p, 492 + 2 * j), value) << "entry " << j;
}

// The grey profile: a GRAY display profile of four tags whose one curve is
// the sRGB profile's curve, byte for byte.
TEST(GreyProfile, HeaderTagsAndCurve) {
  const Bytes srgb = build_srgb_icc_profile();
  const Bytes p = build_grey_icc_profile();
  ASSERT_GE(p.size(), 180u);
  // The first four bytes are the profile's own byte length, as with 1004 for sRGB.
  EXPECT_EQ(be32(p, 0), p.size());
  EXPECT_EQ(text(p, 12, 12), "mntrGRAYXYZ ");
  EXPECT_EQ(text(p, 36, 4), "acsp");
  EXPECT_EQ(be32(p, 68), 0x0000F6D6u) << "D50";
  EXPECT_EQ(be32(p, 76), 0x0000D32Du);
  ASSERT_EQ(be32(p, 128), 4u);
  const char* signatures[] = {"desc", "cprt", "wtpt", "kTRC"};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = 132 + 12 * i;
    EXPECT_EQ(text(p, at, 4), signatures[i]);
    // The tag offsets must be multiples of 4, and each tag must end inside the profile.
    EXPECT_EQ(be32(p, at + 4) % 4, 0u) << signatures[i];
    EXPECT_LE(be32(p, at + 4) + be32(p, at + 8), p.size()) << signatures[i];
  }
  // kTRC is the fourth entry, at 132+3*12=168, so its offset lies at 172 and its size at 176.
  const std::uint32_t curve = be32(p, 132 + 36 + 4);
  ASSERT_EQ(be32(p, 132 + 36 + 8), 524u);
  ASSERT_LE(curve + 524, p.size());
  EXPECT_EQ((Bytes{p.begin() + curve, p.begin() + curve + 524}),
            (Bytes{srgb.begin() + 480, srgb.end()}));
}

// The profile's segment follows the start-of-image marker and the JFIF APP0
// segment right after it, which JFIF readers expect first; without that
// segment (or with one cut short) it follows the marker alone.
TEST(SrgbProfile, App2SegmentAfterStartOfImageAndJfifHeader) {
  const Bytes profile = build_srgb_icc_profile();
  const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 150, 0, 150, 0, 0,
                      0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};
  const Bytes bare = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};
  const Bytes cut_short = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2};
  const Bytes not_jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'X', 'X', 0, 0xFF, 0xD9};
  const struct {
    const char* name;
    const Bytes& jpeg;
    // For JFIF this is 2 SOI bytes plus the 2-byte APP0 marker and its length of 16, so 20; every
    // other case keeps only the SOI.
    std::size_t head;  // bytes kept before the segment
  } cases[] = {{"JFIF", jfif, 20}, {"no APP0", bare, 2}, {"APP0 cut short", cut_short, 2}, {"not JFIF", not_jfif, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes out = insert_jpeg_icc_app2(c.jpeg, profile);
    // 1022 is the marker (2), the length (2), "ICC_PROFILE\0" (12), the sequence and count bytes
    // (2) and the 1004 profile bytes. The length field 0x3FC = 1020 omits the marker.
    ASSERT_EQ(out.size(), c.jpeg.size() + 1022);
    const auto at = static_cast<std::ptrdiff_t>(c.head);
    EXPECT_EQ((Bytes{out.begin(), out.begin() + at}), (Bytes{c.jpeg.begin(), c.jpeg.begin() + at}));
    EXPECT_EQ((Bytes{out.begin() + at, out.begin() + at + 4}), (Bytes{0xFF, 0xE2, 0x03, 0xFC}));
    EXPECT_EQ(text(out, c.head + 4, 12), std::string("ICC_PROFILE\0", 12));
    // This is chunk 1 of 1, since the whole profile fits one segment.
    EXPECT_EQ(out[c.head + 16], 1);
    EXPECT_EQ(out[c.head + 17], 1);
    EXPECT_EQ((Bytes{out.begin() + at + 18, out.begin() + at + 18 + 1004}), profile);
    EXPECT_EQ((Bytes{out.begin() + at + 1022, out.end()}), (Bytes{c.jpeg.begin() + at, c.jpeg.end()}));
  }
}

}  // namespace
}  // namespace velno
