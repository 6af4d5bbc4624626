#pragma once
// The colour profiles exported JPEGs carry (sRGB for colour images; for grey
// ones a grey profile with the same tone curve, since a profile's colour space
// must be the image's), and the APP2 segment that carries one.
#include <cstdint>
#include <span>
#include <vector>

namespace velno {

// The 1004-byte ICC 2.1 display profile of sRGB (IEC 61966-2.1), the same
// bytes every time: nine tags, the three tone curves sharing one 256-entry
// curve, described as "sRGB IEC61966-2.1".
std::vector<std::uint8_t> build_srgb_icc_profile();

// The ICC 2.1 display profile of grey images (colour space GRAY) with the
// sRGB tone curve as its one grey curve and the sRGB white point: grey values
// mean what the same values of R, G and B mean under the sRGB profile.
std::vector<std::uint8_t> build_grey_icc_profile();

// The profiles built once, for the life of the process.
std::span<const std::uint8_t> srgb_icc_profile();
std::span<const std::uint8_t> grey_icc_profile();

// `jpeg` with `profile` as one ICC_PROFILE APP2 segment right after its
// start-of-image marker and the JFIF APP0 segment that follows it (JFIF
// readers look for that segment first), before every other segment:
// 18 + profile.size() bytes longer. Only the start-of-image marker and that
// segment are looked at; the profile must be shorter than 65,520 bytes.
std::vector<std::uint8_t> insert_jpeg_icc_app2(std::span<const std::uint8_t> jpeg,
                                               std::span<const std::uint8_t> profile);

}  // namespace velno
