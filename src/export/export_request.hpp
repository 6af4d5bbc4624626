#pragma once
// What an image export is asked for.
#include <cstdint>
#include <filesystem>
#include <string>

namespace velno {

// Parameters of an image export, as read from the page's "export-images" message.
struct ExportImagesRequest {
  bool png = true;
  std::uint32_t from = 1;
  std::uint32_t to = 1;
  std::uint32_t dpi = 300;
  std::uint8_t quality_level = 2;  // 0..4
  bool grayscale = false;
  std::filesystem::path base_dir;
  std::string folder_name;
  bool operator==(const ExportImagesRequest&) const = default;
};

}  // namespace velno
