#pragma once
// Reading back what the JPEG encoder wrote, with libjpeg.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velno::testing {

struct DecodedJpeg {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  std::vector<std::pair<int, int>> sampling;  // each component's h and v factors
  unsigned restart_interval = 0;
  std::vector<std::uint8_t> pixels;  // rows packed, `components` bytes a pixel
};

// None when libjpeg cannot read the stream (its message in `error`).
std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> jpeg,
                                       std::string* error = nullptr);

// The marker bytes of the segments before the scan data (SOI first).
std::vector<std::uint8_t> jpeg_markers(std::span<const std::uint8_t> jpeg);

}  // namespace velno::testing
