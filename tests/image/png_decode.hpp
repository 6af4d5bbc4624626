#pragma once
// Reading back what the PNG encoder wrote, with libspng and zlib.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velno::testing {

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
  bool crc_ok = false;
};

// The chunks after the signature; none when the signature or a length is wrong.
std::optional<std::vector<Chunk>> read_chunks(std::span<const std::uint8_t> png);

// The chunk types in order, runs of one type written once ("IHDR", "IDAT", "IEND").
std::vector<std::string> chunk_kinds(const std::vector<Chunk>& chunks);

// The IDAT data inflated as one zlib stream (its Adler-32 checked); none on error.
std::optional<std::vector<std::uint8_t>> inflate_image_data(const std::vector<Chunk>& chunks);

// Each row's filter type byte from the inflated data.
std::vector<std::uint8_t> row_filters(const std::vector<std::uint8_t>& filtered,
                                      std::size_t row_bytes, std::uint32_t height);

// libspng's decoding: RGBA8 for colour, G8 for grey; none on error.
std::optional<std::vector<std::uint8_t>> decode_png(std::span<const std::uint8_t> png, bool grey);

}  // namespace velno::testing
