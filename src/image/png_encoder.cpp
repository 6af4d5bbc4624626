#include "image/png_encoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "image/deflate_zero_rows.hpp"
#include "image/pixel_over_white.hpp"
#include "image/pixel_rows.hpp"
#include "image/png_row_filter.hpp"
#include "image/worker_pool.hpp"

namespace velno {
namespace {

constexpr std::size_t kWindow = 32 * 1024;      // deflate's window: what a band is primed with
constexpr std::size_t kBandBytes = 512 * 1024;  // filtered bytes a band aims at
constexpr std::size_t kBandsPerThread = 4;      // at most, for an even load
constexpr std::size_t kStageBytes = 64 * 1024;  // filtered bytes handed to deflate at once
// Filtered bytes of all-zero rows in a row from which they get a block of
// their own rather than going through zlib; above twice the window, so that
// what zlib is given as history afterwards is all theirs.
constexpr std::size_t kZeroRunBytes = 128 * 1024;

// ---- Input rows in the written layout ---------------------------------------

void bgra_on_white_row(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t a = in[4 * i + 3];
    out[4 * i + 0] = over_white(in[4 * i + 2], a);
    out[4 * i + 1] = over_white(in[4 * i + 1], a);
    out[4 * i + 2] = over_white(in[4 * i + 0], a);
    out[4 * i + 3] = 255;
  }
}

void bgra_on_white_toned_row(const std::uint8_t* in, std::uint8_t* out, std::size_t width,
                             const ToneTable& t) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t a = in[4 * i + 3];
    out[4 * i + 0] = t[over_white(in[4 * i + 2], a)];
    out[4 * i + 1] = t[over_white(in[4 * i + 1], a)];
    out[4 * i + 2] = t[over_white(in[4 * i + 0], a)];
    out[4 * i + 3] = 255;
  }
}

void rgba_toned_row(const std::uint8_t* in, std::uint8_t* out, std::size_t width,
                    const ToneTable& t) {
  for (std::size_t i = 0; i < width; ++i) {
    out[4 * i + 0] = t[in[4 * i + 0]];
    out[4 * i + 1] = t[in[4 * i + 1]];
    out[4 * i + 2] = t[in[4 * i + 2]];
    out[4 * i + 3] = in[4 * i + 3];
  }
}

void grey_toned_row(const std::uint8_t* in, std::uint8_t* out, std::size_t width,
                    const ToneTable& t) {
  for (std::size_t i = 0; i < width; ++i) out[i] = t[in[i]];
}

// Bytes a pixel has in the input, and as written.
std::size_t input_pixel_bytes(PngInput input) { return input == PngInput::grey ? 1 : 4; }
bool written_grey(PngInput input) {
  return input == PngInput::grey || input == PngInput::bgra_on_white_grey;
}

class RowSource {
 public:
  explicit RowSource(const PngPixels& pixels)
      : pixels_(pixels),
        pixel_bytes_(written_grey(pixels.input) ? 1 : 4),
        row_bytes_(std::size_t{pixels.width} * pixel_bytes_),
        stride_(pixels.stride != 0 ? pixels.stride : input_row_bytes()) {}

  std::size_t pixel_bytes() const { return pixel_bytes_; }
  std::size_t row_bytes() const { return row_bytes_; }

  // True when input row y holds the same bytes as row y - 1, so that it is
  // written the same too.
  bool repeats_above(std::uint32_t y) const {
    const std::uint8_t* in = pixels_.bytes.data() + stride_ * y;
    return std::memcmp(in, in - stride_, input_row_bytes()) == 0;
  }

  // Row y as written: a pointer into the input when nothing is to be
  // changed, else into `scratch` (row_bytes() long).
  const std::uint8_t* row(std::uint32_t y, std::uint8_t* scratch) const {
    const std::uint8_t* in = pixels_.bytes.data() + stride_ * y;
    const std::size_t width = pixels_.width;
    switch (pixels_.input) {
      case PngInput::bgra_on_white:
        if (pixels_.tone) {
          bgra_on_white_toned_row(in, scratch, width, *pixels_.tone);
        } else {
          bgra_on_white_row(in, scratch, width);
        }
        return scratch;
      case PngInput::bgra_on_white_grey:
        bgra_on_white_grey_row(in, scratch, width);
        if (pixels_.tone) grey_toned_row(scratch, scratch, width, *pixels_.tone);
        return scratch;
      case PngInput::rgba:
        if (!pixels_.tone) return in;
        rgba_toned_row(in, scratch, width, *pixels_.tone);
        return scratch;
      case PngInput::grey:
        if (!pixels_.tone) return in;
        grey_toned_row(in, scratch, width, *pixels_.tone);
        return scratch;
    }
    return in;
  }

 private:
  std::size_t input_row_bytes() const {
    return std::size_t{pixels_.width} * input_pixel_bytes(pixels_.input);
  }

  const PngPixels& pixels_;
  std::size_t pixel_bytes_;
  std::size_t row_bytes_;
  std::size_t stride_;
};

// ---- Bands ------------------------------------------------------------------

// One band's share of the IDAT data: its deflate output (the zlib header
// first in band 0), the CRC of "IDAT" and that output, and the Adler-32 and
// length of the filtered bytes it compressed.
struct Band {
  std::vector<std::uint8_t> data;
  std::uint32_t crc = 0;
  std::uint32_t adler = 1;
  std::size_t filtered_length = 0;
};

[[noreturn]] void fail_band(std::uint32_t first, std::uint32_t last, const std::string& what) {
  throw std::runtime_error("rows " + std::to_string(first) + "-" + std::to_string(last - 1) + ": " +
                           what);
}

// The Adler-32 of `adler`'s bytes followed by n zero bytes.
std::uint32_t adler_after_zeros(std::uint32_t adler, std::size_t n) {
  constexpr std::uint64_t kBase = 65521;
  const std::uint64_t s1 = adler & 0xFFFF;
  const std::uint64_t s2 = (adler >> 16) + (n % kBase) * s1;
  return static_cast<std::uint32_t>((s2 % kBase) << 16 | s1);
}

// The two bytes that open a zlib stream of this level with a 32 KiB window,
// as zlib itself writes them.
std::array<std::uint8_t, 2> zlib_header(int level) {
  const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8;
  header |= level_flags << 6;
  header += 31 - header % 31;
  return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header & 0xFF)};
}

class BandEncoder {
 public:
  BandEncoder(const RowSource& source, int level, std::uint32_t first, std::uint32_t last,
              bool final_band)
      : source_(source), level_(level), first_(first), last_(last), final_(final_band) {}

  Band run() {
    const std::size_t row_bytes = source_.row_bytes();
    const std::size_t filtered_row = row_bytes + 1;
    scratch_[0].resize(row_bytes);
    scratch_[1].resize(row_bytes);
    stage_.resize(std::max(kStageBytes, 2 * filtered_row));
    band_.data.resize(filtered_row * (last_ - first_) / 32 + 4096);
    // The default strategy at every level: Z_FILTERED, which drops matches of
    // five bytes or less, loses more than it gains on rendered pages (flat
    // colour and antialiased edges repeat in short runs), and makes levels 6
    // and 9 give larger files than level 1, whose fast matcher ignores it.
    if (deflateInit2(&stream_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      fail_band(first_, last_, "cannot start deflate (not enough memory)");
    }
    started_ = true;

    if (first_ == 0) {
      const auto header = zlib_header(level_);
      std::memcpy(band_.data.data(), header.data(), header.size());
      used_ = header.size();
      above_ = zeros();
    } else {
      prime();
    }
    for (std::uint32_t y = first_; y < last_; ++y) {
      if (repeats_as_zeros(y)) {
        ++zero_rows_;
        continue;
      }
      write_zero_rows();
      stage_row(y, true);
    }
    write_zero_rows();
    deflate_stage(final_ ? Z_FINISH : Z_SYNC_FLUSH);
    band_.data.resize(used_);
    band_.crc =
        static_cast<std::uint32_t>(crc32_z(crc32_z(0, reinterpret_cast<const Bytef*>("IDAT"), 4),
                                           band_.data.data(), band_.data.size()));
    return std::move(band_);
  }

  ~BandEncoder() {
    if (started_) deflateEnd(&stream_);
  }

 private:
  const std::uint8_t* zeros() {
    zeros_.assign(source_.row_bytes(), 0);
    return zeros_.data();
  }

  // A scratch row that above_ does not point into.
  std::uint8_t* free_scratch() {
    return above_ == scratch_[0].data() ? scratch_[1].data() : scratch_[0].data();
  }

  // True when row y repeats the one above: it is "up" and all zeros, as the
  // filter choice would find (see choose_row_filter) when its first pixel is
  // not all zeros, and it needs neither converting nor choosing.
  bool repeats_as_zeros(std::uint32_t y) const {
    const std::size_t lead = std::min(source_.row_bytes(), source_.pixel_bytes());
    return y > 0 && source_.repeats_above(y) &&
           std::any_of(above_, above_ + lead, [](std::uint8_t v) { return v != 0; });
  }

  void count(const std::uint8_t* filtered, std::size_t length) {
    band_.adler = static_cast<std::uint32_t>(adler32_z(band_.adler, filtered, length));
    band_.filtered_length += length;
  }

  // Filters row y (after above_) onto the stage; `counted` adds it to the
  // band's checksum.
  void stage_row(std::uint32_t y, bool counted) {
    const std::size_t length = source_.row_bytes();
    if (staged_ + length + 1 > stage_.size()) deflate_stage(Z_NO_FLUSH);
    std::uint8_t* out = stage_.data() + staged_;
    staged_ += length + 1;
    if (repeats_as_zeros(y)) {
      out[0] = static_cast<std::uint8_t>(RowFilter::up);
      std::memset(out + 1, 0, length);
    } else {
      const std::uint8_t* row = source_.row(y, free_scratch());
      const RowFilter filter = choose_row_filter(row, above_, length, source_.pixel_bytes());
      out[0] = static_cast<std::uint8_t>(filter);
      apply_row_filter(filter, row, above_, length, source_.pixel_bytes(), out + 1);
      above_ = row;
    }
    if (counted) count(out, length + 1);
  }

  // The all-zero rows counted since the last other row: a long run gets a
  // deflate block of its own, after which zlib continues from their last
  // 32 KiB; a short one goes onto the stage.
  void write_zero_rows() {
    if (zero_rows_ == 0) return;
    const std::size_t filtered_row = source_.row_bytes() + 1;
    if (zero_rows_fit_a_block(filtered_row) && zero_rows_ * filtered_row >= kZeroRunBytes) {
      deflate_stage(Z_SYNC_FLUSH);
      band_.data.resize(used_);
      append_zero_rows_block(band_.data, zero_rows_, filtered_row);
      used_ = band_.data.size();
      constexpr std::uint8_t kUp = static_cast<std::uint8_t>(RowFilter::up);
      for (std::size_t i = 0; i < zero_rows_; ++i) {
        band_.adler = adler_after_zeros(static_cast<std::uint32_t>(adler32_z(band_.adler, &kUp, 1)),
                                        filtered_row - 1);
      }
      band_.filtered_length += zero_rows_ * filtered_row;
      const std::vector<std::uint8_t>& history = zero_rows_history(filtered_row);
      if (deflateSetDictionary(&stream_, history.data(), static_cast<uInt>(history.size())) !=
          Z_OK) {
        fail_band(first_, last_, "cannot go on after rows of zeros");
      }
    } else {
      for (std::size_t i = 0; i < zero_rows_; ++i) {
        if (staged_ + filtered_row > stage_.size()) deflate_stage(Z_NO_FLUSH);
        stage_[staged_] = static_cast<std::uint8_t>(RowFilter::up);
        std::memset(stage_.data() + staged_ + 1, 0, filtered_row - 1);
        count(stage_.data() + staged_, filtered_row);
        staged_ += filtered_row;
      }
    }
    zero_rows_ = 0;
  }

  // The last 32 KiB of a run of all-zero rows: a 2 at every row's start.
  const std::vector<std::uint8_t>& zero_rows_history(std::size_t filtered_row) {
    if (zero_history_.empty()) {
      zero_history_.assign(kWindow, 0);
      for (std::size_t end = kWindow; end >= filtered_row; end -= filtered_row) {
        zero_history_[end - filtered_row] = static_cast<std::uint8_t>(RowFilter::up);
      }
    }
    return zero_history_;
  }

  // The filtered rows just before this band, exactly as the band before
  // produced them, become the dictionary, so matches reach across the seam.
  void prime() {
    const std::size_t filtered_row = source_.row_bytes() + 1;
    const auto rows = static_cast<std::uint32_t>(
        std::min<std::size_t>(first_, (kWindow + filtered_row - 1) / filtered_row));
    const std::uint32_t start = first_ - rows;
    above_ = start == 0 ? zeros() : source_.row(start - 1, scratch_[0].data());
    std::vector<std::uint8_t> history;
    history.reserve(std::size_t{rows} * filtered_row);
    for (std::uint32_t y = start; y < first_; ++y) {
      staged_ = 0;
      stage_row(y, false);
      history.insert(history.end(), stage_.begin(),
                     stage_.begin() + static_cast<std::ptrdiff_t>(staged_));
    }
    staged_ = 0;
    const std::size_t length = std::min(kWindow, history.size());
    if (deflateSetDictionary(&stream_, history.data() + history.size() - length,
                             static_cast<uInt>(length)) != Z_OK) {
      fail_band(first_, last_, "cannot prime deflate");
    }
  }

  void deflate_stage(int flush) {
    stream_.next_in = stage_.data();
    stream_.avail_in = static_cast<uInt>(staged_);
    while (true) {
      if (band_.data.size() - used_ < 1024) band_.data.resize(band_.data.size() * 2);
      const std::size_t room = std::min<std::size_t>(band_.data.size() - used_, 1u << 30);
      stream_.next_out = band_.data.data() + used_;
      stream_.avail_out = static_cast<uInt>(room);
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) fail_band(first_, last_, "deflate failed");
      used_ += room - stream_.avail_out;
      if (flush == Z_FINISH) {
        if (result == Z_STREAM_END) break;
        continue;
      }
      if (stream_.avail_in == 0 && stream_.avail_out != 0) break;
    }
    staged_ = 0;
  }

  const RowSource& source_;
  int level_;
  std::uint32_t first_;
  std::uint32_t last_;
  bool final_;
  z_stream stream_{};
  bool started_ = false;
  std::vector<std::uint8_t> scratch_[2];
  std::vector<std::uint8_t> zeros_;
  std::vector<std::uint8_t> stage_;
  std::size_t staged_ = 0;
  const std::uint8_t* above_ = nullptr;
  std::size_t zero_rows_ = 0;
  std::vector<std::uint8_t> zero_history_;
  Band band_;
  std::size_t used_ = 0;
};

std::uint32_t rows_per_band(const RowSource& source, std::uint32_t height,
                            std::size_t concurrency) {
  const std::size_t total = (source.row_bytes() + 1) * height;
  if (concurrency <= 1) return height;
  const std::size_t bands = std::clamp<std::size_t>((total + kBandBytes - 1) / kBandBytes, 1,
                                                    concurrency * kBandsPerThread);
  return static_cast<std::uint32_t>((height + bands - 1) / bands);
}

// ---- The file ---------------------------------------------------------------

void put32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// 1 inch = 0.0254 m, to the nearest pixel a metre.
std::uint64_t pixels_per_metre(std::uint32_t dots_per_inch) {
  return (std::uint64_t{dots_per_inch} * 10000 + 127) / 254;
}

// Writes one chunk whose data is already in place after its 8-byte head.
std::uint8_t* close_chunk(std::uint8_t* head, std::size_t length, std::uint32_t crc) {
  put32(head, static_cast<std::uint32_t>(length));
  put32(head + 8 + length, crc);
  return head + 12 + length;
}

std::uint8_t* write_chunk(std::uint8_t* at, const char* type, const std::uint8_t* data,
                          std::size_t length) {
  std::memcpy(at + 4, type, 4);
  if (length > 0) std::memcpy(at + 8, data, length);
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, at + 4, length + 4));
  return close_chunk(at, length, crc);
}

std::vector<std::uint8_t> assemble(const PngPixels& pixels, std::vector<Band>& bands) {
  std::uint32_t adler = 1;
  for (const Band& band : bands) {
    adler = static_cast<std::uint32_t>(
        adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered_length)));
  }
  std::uint8_t trailer[4];
  put32(trailer, adler);
  Band& last = bands.back();
  last.data.insert(last.data.end(), trailer, trailer + 4);
  last.crc = static_cast<std::uint32_t>(crc32_z(last.crc, trailer, 4));

  std::size_t size = 8 + (12 + 13) + 12;
  if (pixels.srgb) size += 12 + 1;
  if (pixels.dots_per_inch != 0) size += 12 + 9;
  for (const Band& band : bands) size += 12 + band.data.size();
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> png(kSignature, kSignature + 8);
  png.resize(size);
  std::uint8_t* at = png.data() + 8;
  std::uint8_t header[13] = {};
  put32(header, pixels.width);
  put32(header + 4, pixels.height);
  header[8] = 8;                                        // bit depth
  header[9] = written_grey(pixels.input) ? 0 : 6;       // colour type
  at = write_chunk(at, "IHDR", header, sizeof header);  // compression, filter, interlace: 0
  if (pixels.srgb) {
    constexpr std::uint8_t kPerceptual = 0;
    at = write_chunk(at, "sRGB", &kPerceptual, 1);
  }
  if (pixels.dots_per_inch != 0) {
    const auto per_metre = static_cast<std::uint32_t>(pixels_per_metre(pixels.dots_per_inch));
    std::uint8_t phys[9] = {};
    put32(phys, per_metre);
    put32(phys + 4, per_metre);
    phys[8] = 1;  // the unit is the metre
    at = write_chunk(at, "pHYs", phys, sizeof phys);
  }
  for (const Band& band : bands) {
    std::memcpy(at + 4, "IDAT", 4);
    std::memcpy(at + 8, band.data.data(), band.data.size());
    at = close_chunk(at, band.data.size(), band.crc);
  }
  write_chunk(at, "IEND", nullptr, 0);
  return png;
}

std::string check(const PngPixels& pixels, int level) {
  if (level < 0 || level > 9)
    return "compression level " + std::to_string(level) + " is not 0 to 9";
  if (pixels.width == 0 || pixels.height == 0) return "the image is empty";
  if (pixels.width > 0x7FFFFFFFu || pixels.height > 0x7FFFFFFFu)
    return "the image is too large for PNG";
  if (pixels_per_metre(pixels.dots_per_inch) > 0x7FFFFFFFu)
    return "a resolution of " + std::to_string(pixels.dots_per_inch) + " dpi is too high for PNG";
  return pixel_rows_problem(pixels.bytes.size(),
                            std::size_t{pixels.width} * input_pixel_bytes(pixels.input),
                            pixels.stride, pixels.height);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngPixels& pixels,
                                                                 int level) {
  return encode_png(pixels, level, PngBandOptions{});
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const PngPixels& pixels, int level,
                                                                 const PngBandOptions& options) {
  if (std::string problem = check(pixels, level); !problem.empty())
    return std::unexpected(std::move(problem));
  try {
    const RowSource source(pixels);
    WorkerPool& pool = options.pool != nullptr ? *options.pool : shared_worker_pool();
    const std::uint32_t band_rows = options.band_rows != 0
                                        ? std::min(options.band_rows, pixels.height)
                                        : rows_per_band(source, pixels.height, pool.concurrency());
    const std::size_t count = (pixels.height + std::size_t{band_rows} - 1) / band_rows;
    std::vector<Band> bands(count);
    const std::function<void(std::size_t)> encode_band = [&](std::size_t i) {
      const auto first = static_cast<std::uint32_t>(i * band_rows);
      const std::uint32_t last = std::min<std::uint32_t>(pixels.height, first + band_rows);
      try {
        bands[i] = BandEncoder(source, level, first, last, i + 1 == count).run();
      } catch (const std::bad_alloc&) {
        fail_band(first, last, "not enough memory");
      }
    };
    if (options.run_bands) {
      options.run_bands(count, encode_band);
    } else if (count == 1) {
      encode_band(0);
    } else {
      pool.run(count, encode_band);
    }
    return assemble(pixels, bands);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory"));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace velno
