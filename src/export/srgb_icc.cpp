#include "export/srgb_icc.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

namespace velno {
namespace {

constexpr std::string_view kDescription = "sRGB IEC61966-2.1";
constexpr std::string_view kCopyright = "Copyright (c) 1999 velnoPDF, sRGB profile.";
static_assert(kCopyright.size() == 42, "the notice's length fixes every later offset");
constexpr std::string_view kGreyDescription = "Grey, sRGB tone curve (IEC61966-2.1)";
constexpr std::string_view kGreyCopyright = "Copyright (c) velnoPDF, grey profile.";

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTagCount = 9;
constexpr std::size_t kCurveEntries = 256;

// Big-endian writing into a growing buffer.
class ProfileWriter {
 public:
  void u16(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
  void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  void pad_to_four() { zeros((4 - bytes_.size() % 4) % 4); }
  void append(const std::vector<std::uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// XYZ numbers as signed 15.16 fixed point, written as their four bytes.
struct Xyz {
  std::uint32_t x, y, z;
};
constexpr Xyz kWhitePoint{0x0000F6DC, 0x00010000, 0x0000D33A};
constexpr Xyz kRed{0x00006FA2, 0x000038F5, 0x00000390};
constexpr Xyz kGreen{0x00006299, 0x0000B785, 0x000018DA};
constexpr Xyz kBlue{0x000024A0, 0x00000F84, 0x0000B6C7};
// D50 (0.9642, 1.0, 0.8249) exactly as the ICC writes it: every profile's
// connection-space illuminant. The sRGB profile's white point keeps its own,
// slightly different, rounding of it.
constexpr Xyz kD50{0x0000F6D6, 0x00010000, 0x0000D32D};

std::vector<std::uint8_t> desc_tag(std::string_view description) {
  ProfileWriter w;
  w.text("desc");
  w.zeros(4);
  w.u32(static_cast<std::uint32_t>(description.size() + 1));
  w.text(description);
  w.zeros(1);  // NUL
  w.u32(0);    // Unicode language code
  w.u32(0);    // Unicode length
  // The empty ScriptCode part: code (2), length (1) and 67 bytes.
  w.zeros(2 + 1 + 67);
  return w.take();
}

std::vector<std::uint8_t> text_tag(std::string_view text) {
  ProfileWriter w;
  w.text("text");
  w.zeros(4);
  w.text(text);
  w.zeros(1);  // NUL
  return w.take();
}

std::vector<std::uint8_t> xyz_tag(const Xyz& v) {
  ProfileWriter w;
  w.text("XYZ ");
  w.zeros(4);
  w.u32(v.x);
  w.u32(v.y);
  w.u32(v.z);
  return w.take();
}

// The sRGB transfer function sampled at 256 points, in 64-bit floating point.
std::uint16_t curve_entry(std::size_t j) {
  const double v = static_cast<double>(j) / 255.0;
  const double c = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  const double scaled = std::round(c * 65535.0);  // halves away from zero
  return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

std::vector<std::uint8_t> curve_tag() {
  ProfileWriter w;
  w.text("curv");
  w.zeros(4);
  w.u32(kCurveEntries);
  for (std::size_t j = 0; j < kCurveEntries; ++j) w.u16(curve_entry(j));
  return w.take();
}

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> tag) {
  tag.resize((tag.size() + 3) / 4 * 4, 0);
  return tag;
}

// One tag of the table: its signature and which element of the data it
// points at (several tags may share one).
struct Tag {
  const char* signature;
  std::size_t data;
};

// A version 2.1 display profile whose connection space is XYZ under D50: the
// header, the tag table and the tag data, each element padded to four bytes.
std::vector<std::uint8_t> build_display_profile(const char* colour_space,
                                                std::vector<std::vector<std::uint8_t>> data,
                                                std::span<const Tag> table) {
  for (auto& element : data) element = padded(std::move(element));
  std::vector<std::size_t> offsets(data.size());
  std::size_t at = kHeaderSize + 4 + table.size() * 12;
  for (std::size_t i = 0; i < data.size(); ++i) {
    offsets[i] = at;
    at += data[i].size();
  }
  const std::size_t total = at;

  ProfileWriter w;
  w.u32(static_cast<std::uint32_t>(total));
  w.u32(0);           // preferred CMM
  w.u32(0x02100000);  // version 2.1.0
  w.text("mntr");
  w.text(colour_space);
  w.text("XYZ ");
  for (const std::uint32_t part : {1999u, 12u, 1u, 0u, 0u, 0u}) w.u16(part);
  w.text("acsp");
  w.u32(0);    // primary platform
  w.u32(0);    // flags
  w.u32(0);    // device manufacturer
  w.u32(0);    // device model
  w.zeros(8);  // device attributes
  w.u32(0);    // rendering intent: perceptual
  w.u32(kD50.x);  // the connection space's illuminant
  w.u32(kD50.y);
  w.u32(kD50.z);
  w.text("IEC ");
  w.zeros(44);  // profile identifier and reserved bytes
  if (w.size() != kHeaderSize) throw std::logic_error("ICC profile header is not 128 bytes");

  w.u32(static_cast<std::uint32_t>(table.size()));
  for (const Tag& tag : table) {
    w.text(tag.signature);
    w.u32(static_cast<std::uint32_t>(offsets[tag.data]));
    w.u32(static_cast<std::uint32_t>(data[tag.data].size()));
  }
  for (const auto& element : data) w.append(element);
  if (w.size() != total) throw std::logic_error("ICC profile is not of its computed size");
  return w.take();
}

// The bytes of the start-of-image marker and of a JFIF APP0 segment right
// after it (none when the segment is not there whole).
std::size_t jfif_head_size(std::span<const std::uint8_t> jpeg) {
  static constexpr std::uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
  const std::size_t soi = std::min<std::size_t>(2, jpeg.size());
  if (jpeg.size() < soi + 4 + sizeof kJfif || jpeg[2] != 0xFF || jpeg[3] != 0xE0) return soi;
  const std::size_t length = std::size_t{jpeg[4]} << 8 | jpeg[5];
  if (length < 2 + sizeof kJfif || soi + 2 + length > jpeg.size() ||
      !std::equal(std::begin(kJfif), std::end(kJfif), jpeg.begin() + 6)) {
    return soi;
  }
  return soi + 2 + length;
}

}  // namespace

std::vector<std::uint8_t> build_srgb_icc_profile() {
  static constexpr Tag kTable[] = {{"desc", 0}, {"cprt", 1}, {"wtpt", 2}, {"rXYZ", 3}, {"gXYZ", 4},
                                   {"bXYZ", 5}, {"rTRC", 6}, {"gTRC", 6}, {"bTRC", 6}};
  static_assert(std::size(kTable) == kTagCount);
  return build_display_profile("RGB ",
                               {desc_tag(kDescription), text_tag(kCopyright), xyz_tag(kWhitePoint),
                                xyz_tag(kRed), xyz_tag(kGreen), xyz_tag(kBlue), curve_tag()},
                               kTable);
}

std::vector<std::uint8_t> build_grey_icc_profile() {
  static constexpr Tag kTable[] = {{"desc", 0}, {"cprt", 1}, {"wtpt", 2}, {"kTRC", 3}};
  return build_display_profile(
      "GRAY",
      {desc_tag(kGreyDescription), text_tag(kGreyCopyright), xyz_tag(kD50), curve_tag()}, kTable);
}

std::span<const std::uint8_t> srgb_icc_profile() {
  static const std::vector<std::uint8_t> profile = build_srgb_icc_profile();
  return profile;
}

std::span<const std::uint8_t> grey_icc_profile() {
  static const std::vector<std::uint8_t> profile = build_grey_icc_profile();
  return profile;
}

std::vector<std::uint8_t> insert_jpeg_icc_app2(std::span<const std::uint8_t> jpeg,
                                               std::span<const std::uint8_t> profile) {
  static constexpr std::uint8_t kIdentifier[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                                   'O', 'F', 'I', 'L', 'E', 0};
  const std::size_t length = profile.size() + 16;  // counts itself
  std::vector<std::uint8_t> out;
  out.reserve(jpeg.size() + 18 + profile.size());
  const std::size_t head = jfif_head_size(jpeg);
  out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(head));
  out.push_back(0xFF);
  out.push_back(0xE2);
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), std::begin(kIdentifier), std::end(kIdentifier));
  out.push_back(1);  // chunk number
  out.push_back(1);  // chunk count
  out.insert(out.end(), profile.begin(), profile.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(head), jpeg.end());
  return out;
}

}  // namespace velno
