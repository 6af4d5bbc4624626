/*
 * Takes a PNG apart for the encoder tests. read_chunks splits the buffer into chunks and records a
 * CRC result for each rather than stopping at a bad one. Its list feeds both the summary of chunk
 * types and the inflation of the joined IDAT data, and the inflated bytes then give each row's
 * filter byte. decode_png separately decodes the whole buffer with libspng so pixels can be
 * compared.
 */
#include "png_decode.hpp"

#include <spng.h>
#include <zlib.h>

#include <cstring>

namespace velno::testing {

namespace {

// Reads a big-endian 32-bit value; the bytes 00 00 00 0D give 13.
std::uint32_t be32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

}  // namespace

std::optional<std::vector<Chunk>> read_chunks(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return std::nullopt;
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at < png.size();) {
    // Every chunk needs 12 bytes besides its data: length, type and CRC, 4 bytes each.
    if (png.size() - at < 12) return std::nullopt;
    const std::uint32_t length = be32(png.data() + at);
    // Comparing against the remaining bytes avoids overflowing at + 12 + length. With 20 bytes
    // left a length of 9 fails, since 8 < 9.
    if (png.size() - at - 12 < length) return std::nullopt;
    Chunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    // The CRC covers the type and the data, length + 4 bytes starting at the type, and not the
    // length field itself.
    chunk.crc_ok =
        crc32_z(0, png.data() + at + 4, length + 4) == be32(png.data() + at + 8 + length);
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  return chunks;
}

std::vector<std::string> chunk_kinds(const std::vector<Chunk>& chunks) {
  std::vector<std::string> kinds;
  for (const Chunk& chunk : chunks) {
    // Only adjacent repeats collapse: IDAT, IDAT becomes one IDAT, but IDAT, sRGB, IDAT stays
    // three entries.
    if (kinds.empty() || kinds.back() != chunk.type) kinds.push_back(chunk.type);
  }
  return kinds;
}

std::optional<std::vector<std::uint8_t>> inflate_image_data(const std::vector<Chunk>& chunks) {
  std::vector<std::uint8_t> compressed;
  for (const Chunk& chunk : chunks) {
    if (chunk.type == "IDAT")
      compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
  }
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out(1 << 16);
  std::size_t used = 0;
  stream.next_in = compressed.data();
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    // The buffer starts at 64 KiB and doubles whenever fewer than 4096 bytes are free before a
    // call.
    if (out.size() - used < 4096) out.resize(out.size() * 2);
    stream.next_out = out.data() + used;
    stream.avail_out = static_cast<uInt>(out.size() - used);
    result = inflate(&stream, Z_NO_FLUSH);
    used = out.size() - stream.avail_out;
  }
  // Success needs the end of the stream, where zlib checks its Adler-32, with no input left after
  // it.
  const bool ended = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!ended) return std::nullopt;
  out.resize(used);
  return out;
}

std::vector<std::uint8_t> row_filters(const std::vector<std::uint8_t>& filtered,
                                      std::size_t row_bytes, std::uint32_t height) {
  std::vector<std::uint8_t> types;
  // Each filtered row is one filter byte plus row_bytes, so with row_bytes 4 the bytes at 0, 5 and
  // 10 are read. Data shorter than the height gives fewer entries.
  for (std::uint32_t y = 0; y < height && (row_bytes + 1) * y < filtered.size(); ++y) {
    types.push_back(filtered[(row_bytes + 1) * y]);
  }
  return types;
}

std::optional<std::vector<std::uint8_t>> decode_png(std::span<const std::uint8_t> png, bool grey) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) return std::nullopt;
  spng_set_image_limits(ctx, 1u << 30, 1u << 30);
  spng_set_chunk_limits(ctx, 1u << 30, 1u << 30);
  std::optional<std::vector<std::uint8_t>> pixels;
  std::size_t size = 0;
  const int format = grey ? SPNG_FMT_G8 : SPNG_FMT_RGBA8;
  if (spng_set_png_buffer(ctx, png.data(), png.size()) == 0 &&
      spng_decoded_image_size(ctx, format, &size) == 0) {
    std::vector<std::uint8_t> decoded(size);
    if (spng_decode_image(ctx, decoded.data(), decoded.size(), format, 0) == 0)
      pixels = std::move(decoded);
  }
  // The context is freed on every path after creation, and pixels stays empty unless decoding
  // succeeded.
  spng_ctx_free(ctx);
  return pixels;
}

}  // namespace velno::testing
