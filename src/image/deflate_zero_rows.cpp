#include "image/deflate_zero_rows.hpp"

#include <array>

namespace velno {
namespace {

constexpr std::size_t kLongest = 258;  // the longest copy deflate has
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLongestSymbol = 285;
constexpr unsigned kLiteralCodes = 286;  // HLIT + 257: every length symbol up to 285

// Bits into bytes, least significant bit first, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::uint32_t value, unsigned count) {
    bits_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      filled_ -= 8;
    }
  }

  // A Huffman code goes most significant bit first.
  void put_code(std::uint32_t code, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    put(reversed, length);
  }

  // An empty stored block: the stream continues at a byte boundary.
  void put_sync_marker() {
    put(0, 3);  // not final, stored
    if (filled_ > 0) put(0, 8 - filled_);
    put(0x0000, 16);
    put(0xFFFF, 16);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t bits_ = 0;
  unsigned filled_ = 0;
};

// A canonical Huffman code from code lengths (0: unused), as deflate defines it.
template <std::size_t N>
std::array<std::uint32_t, N> canonical_codes(const std::array<std::uint8_t, N>& lengths) {
  std::array<std::uint32_t, 16> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (std::size_t bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::array<std::uint32_t, N> codes{};
  for (std::size_t symbol = 0; symbol < N; ++symbol) {
    if (lengths[symbol] != 0) codes[symbol] = next[lengths[symbol]]++;
  }
  return codes;
}

// The length symbol of a copy of 3..257 bytes, its extra bits and their count.
struct LengthCode {
  unsigned symbol;
  unsigned extra;
  unsigned extra_bits;
};

LengthCode length_code(unsigned length) {
  static constexpr std::array<unsigned, 29> kBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr std::array<unsigned, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  unsigned i = 0;
  while (i + 1 < kBase.size() - 1 && kBase[i + 1] <= length) ++i;
  return {257 + i, length - kBase[i], kExtra[i]};
}

// Lengths that make a complete prefix code of `count` (2 to 6) symbols.
std::array<std::uint8_t, 6> complete_lengths(std::size_t count) {
  switch (count) {
    case 2:
      return {1, 1};
    case 3:
      return {1, 2, 2};
    case 4:
      return {2, 2, 2, 2};
    case 5:
      return {2, 2, 2, 3, 3};
    default:
      return {2, 2, 3, 3, 3, 3};
  }
}

}  // namespace

bool zero_rows_fit_a_block(std::size_t row_length) { return row_length >= 2 + kLongest; }

void append_zero_rows_block(std::vector<std::uint8_t>& out, std::size_t rows,
                            std::size_t row_length) {
  // A row: the literal 2, a literal 0, then copies of the byte before
  // (distance 1): full 258-byte ones and one shorter remainder, or one or two
  // literal zeros when the remainder is too short for a copy.
  const std::size_t copied = row_length - 2;
  const std::size_t full = copied / kLongest;
  const auto remainder = static_cast<unsigned>(copied % kLongest);
  const bool short_copy = remainder >= 3;
  const LengthCode tail = short_copy ? length_code(remainder) : LengthCode{0, 0, 0};

  // The literal/length code: 285 one bit, the others share the other half.
  std::array<std::uint8_t, kLiteralCodes> lengths{};
  lengths[kLongestSymbol] = 1;
  if (short_copy && tail.symbol != kLongestSymbol) {
    lengths[0] = lengths[2] = lengths[kEndOfBlock] = lengths[tail.symbol] = 3;
  } else {
    lengths[0] = 2;
    lengths[2] = lengths[kEndOfBlock] = 3;
  }
  const auto codes = canonical_codes(lengths);

  // The code lengths of both alphabets (one distance code, of one bit) as
  // code-length symbols: lengths as themselves, runs of zeros as 17 (3-10)
  // and 18 (11-138).
  struct ClSymbol {
    unsigned symbol;
    unsigned extra;
    unsigned extra_bits;
  };
  std::vector<ClSymbol> sequence;
  std::array<std::uint8_t, kLiteralCodes + 1> all{};
  std::copy(lengths.begin(), lengths.end(), all.begin());
  all[kLiteralCodes] = 1;
  for (std::size_t i = 0; i < all.size();) {
    if (all[i] != 0) {
      sequence.push_back({all[i], 0, 0});
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < all.size() && all[i + run] == 0) ++run;
    i += run;
    while (run >= 11) {
      const std::size_t take = std::min<std::size_t>(run, 138);
      sequence.push_back({18, static_cast<unsigned>(take - 11), 7});
      run -= take;
    }
    if (run >= 3) {
      sequence.push_back({17, static_cast<unsigned>(run - 3), 3});
      run = 0;
    }
    for (; run > 0; --run) sequence.push_back({0, 0, 0});
  }
  std::array<bool, 19> used{};
  for (const ClSymbol& s : sequence) used[s.symbol] = true;
  std::size_t used_count = 0;
  for (const bool u : used) used_count += u ? 1 : 0;
  const std::array<std::uint8_t, 6> shares = complete_lengths(used_count);
  std::array<std::uint8_t, 19> cl_lengths{};
  for (std::size_t symbol = 0, next = 0; symbol < cl_lengths.size(); ++symbol) {
    if (used[symbol]) cl_lengths[symbol] = shares[next++];
  }
  const auto cl_codes = canonical_codes(cl_lengths);
  static constexpr std::array<unsigned, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::size_t sent = kOrder.size();
  while (sent > 4 && cl_lengths[kOrder[sent - 1]] == 0) --sent;

  BitWriter bits(out);
  bits.put(0, 1);  // not the final block
  bits.put(2, 2);  // dynamic Huffman codes
  bits.put(kLiteralCodes - 257, 5);
  bits.put(0, 5);  // one distance code
  bits.put(static_cast<std::uint32_t>(sent - 4), 4);
  for (std::size_t i = 0; i < sent; ++i) bits.put(cl_lengths[kOrder[i]], 3);
  for (const ClSymbol& s : sequence) {
    bits.put_code(cl_codes[s.symbol], cl_lengths[s.symbol]);
    if (s.extra_bits > 0) bits.put(s.extra, s.extra_bits);
  }

  const auto literal = [&](unsigned symbol) { bits.put_code(codes[symbol], lengths[symbol]); };
  const unsigned distance_one = 0;  // the one-bit code of distance code 0 (distance 1)
  for (std::size_t row = 0; row < rows; ++row) {
    literal(2);
    literal(0);
    for (std::size_t i = 0; i < full; ++i) {
      literal(kLongestSymbol);
      bits.put_code(distance_one, 1);
    }
    if (short_copy) {
      literal(tail.symbol);
      if (tail.extra_bits > 0) bits.put(tail.extra, tail.extra_bits);
      bits.put_code(distance_one, 1);
    } else {
      for (unsigned i = 0; i < remainder; ++i) literal(0);
    }
  }
  literal(kEndOfBlock);
  bits.put_sync_marker();
}

}  // namespace velno
