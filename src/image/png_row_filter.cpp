#include "image/png_row_filter.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velno {
namespace {

// |v| of a filtered byte read as a signed value.
inline std::uint8_t magnitude(std::uint8_t v) {
  return std::min<std::uint8_t>(v, static_cast<std::uint8_t>(-v));
}

inline std::uint8_t paeth_predictor(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int pa = std::abs(static_cast<int>(b) - static_cast<int>(c));
  const int pb = std::abs(static_cast<int>(a) - static_cast<int>(c));
  const int pc = std::abs(static_cast<int>(a) + static_cast<int>(b) - 2 * static_cast<int>(c));
  const std::uint8_t b_or_c = pb <= pc ? b : c;
  return pa <= pb && pa <= pc ? a : b_or_c;
}

// Sums of the five filters' magnitudes over bytes [from, to) of a row; byte
// i's left neighbour is i - B.
template <std::size_t B>
void add_sums(const std::uint8_t* x, const std::uint8_t* p, std::size_t from, std::size_t to,
              std::array<std::uint64_t, 5>& sums) {
  for (std::size_t i = from; i < to; ++i) {
    const std::uint8_t a = x[i - B];
    const std::uint8_t b = p[i];
    const std::uint8_t c = p[i - B];
    const std::uint8_t v = x[i];
    sums[0] += magnitude(v);
    sums[1] += magnitude(static_cast<std::uint8_t>(v - a));
    sums[2] += magnitude(static_cast<std::uint8_t>(v - b));
    sums[3] += magnitude(static_cast<std::uint8_t>(v - ((a + b) >> 1)));
    sums[4] += magnitude(static_cast<std::uint8_t>(v - paeth_predictor(a, b, c)));
  }
}

#if defined(__SSE2__)
// Sixteen bytes at a time. The sum of signed magnitudes of 16 bytes d is the
// sum of |(d xor 0x80) - 0x80| over unsigned bytes, which one SAD gives.
inline __m128i signed_sad(__m128i d) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  return _mm_sad_epu8(_mm_xor_si128(d, bias), bias);
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of eight pixels' bytes held as 16-bit values.
inline __m128i paeth_half(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = abs16(bc);
  const __m128i pb = abs16(ac);
  const __m128i pc = abs16(_mm_add_epi16(bc, ac));
  const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i b_or_c = select(_mm_cmpgt_epi16(pb, pc), c, b);
  return select(not_a, b_or_c, a);
}

inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = paeth_half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                 _mm_unpacklo_epi8(c, zero));
  const __m128i high = paeth_half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                  _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

// (a + b) >> 1 per byte: the rounded-up average less the dropped half.
inline __m128i floor_average(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline std::uint64_t total(__m128i sums) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

// Sums over bytes [from, from + 16k); returns where it stopped.
template <std::size_t B>
std::size_t add_sums_vector(const std::uint8_t* x, const std::uint8_t* p, std::size_t from,
                            std::size_t to, std::array<std::uint64_t, 5>& sums) {
  __m128i none = _mm_setzero_si128(), sub = none, up = none, average = none, paeth = none;
  std::size_t i = from;
  for (; i + 16 <= to; i += 16) {
    const __m128i v = load(x + i);
    const __m128i a = load(x + i - B);
    const __m128i b = load(p + i);
    const __m128i c = load(p + i - B);
    none = _mm_add_epi64(none, signed_sad(v));
    sub = _mm_add_epi64(sub, signed_sad(_mm_sub_epi8(v, a)));
    up = _mm_add_epi64(up, signed_sad(_mm_sub_epi8(v, b)));
    average = _mm_add_epi64(average, signed_sad(_mm_sub_epi8(v, floor_average(a, b))));
    paeth = _mm_add_epi64(paeth, signed_sad(_mm_sub_epi8(v, paeth16(a, b, c))));
  }
  sums[0] += total(none);
  sums[1] += total(sub);
  sums[2] += total(up);
  sums[3] += total(average);
  sums[4] += total(paeth);
  return i;
}
#endif

template <std::size_t B>
RowFilter choose(const std::uint8_t* x, const std::uint8_t* p, std::size_t length) {
  const std::size_t lead = std::min(length, B);
  // A row equal to the one above (most of a page's margins) gives "up" (and
  // "paeth") a sum of zero; "none" and "sub" count the first pixel's bytes, so
  // when any of them is non-zero "up" is the first minimum.
  if (std::memcmp(x, p, length) == 0 &&
      std::any_of(x, x + lead, [](std::uint8_t v) { return v != 0; })) {
    return RowFilter::up;
  }
  std::array<std::uint64_t, 5> sums{};
  for (std::size_t i = 0; i < lead; ++i) {  // no pixel to the left
    const std::uint8_t v = x[i];
    sums[0] += magnitude(v);
    sums[1] += magnitude(v);
    sums[2] += magnitude(static_cast<std::uint8_t>(v - p[i]));
    sums[3] += magnitude(static_cast<std::uint8_t>(v - (p[i] >> 1)));
    sums[4] += magnitude(static_cast<std::uint8_t>(v - p[i]));
  }
  std::size_t i = lead;
#if defined(__SSE2__)
  i = add_sums_vector<B>(x, p, i, length, sums);
#endif
  add_sums<B>(x, p, i, length, sums);
  return static_cast<RowFilter>(std::min_element(sums.begin(), sums.end()) - sums.begin());
}

template <std::size_t B>
void apply_paeth(const std::uint8_t* x, const std::uint8_t* p, std::size_t length,
                 std::uint8_t* out) {
  const std::size_t lead = std::min(length, B);
  for (std::size_t i = 0; i < lead; ++i) out[i] = static_cast<std::uint8_t>(x[i] - p[i]);
  std::size_t i = lead;
#if defined(__SSE2__)
  for (; i + 16 <= length; i += 16) {
    const __m128i predicted = paeth16(load(x + i - B), load(p + i), load(p + i - B));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(load(x + i), predicted));
  }
#endif
  for (; i < length; ++i)
    out[i] = static_cast<std::uint8_t>(x[i] - paeth_predictor(x[i - B], p[i], p[i - B]));
}

// The other filters are plain byte loops, which the compiler vectorises.
template <std::size_t B>
void apply(RowFilter filter, const std::uint8_t* x, const std::uint8_t* p, std::size_t length,
           std::uint8_t* out) {
  const std::size_t lead = std::min(length, B);
  switch (filter) {
    case RowFilter::none:
      std::memcpy(out, x, length);
      return;
    case RowFilter::sub:
      for (std::size_t i = 0; i < lead; ++i) out[i] = x[i];
      for (std::size_t i = lead; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(x[i] - x[i - B]);
      return;
    case RowFilter::up:
      for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(x[i] - p[i]);
      return;
    case RowFilter::average:
      for (std::size_t i = 0; i < lead; ++i) out[i] = static_cast<std::uint8_t>(x[i] - (p[i] >> 1));
      for (std::size_t i = lead; i < length; ++i) {
        out[i] = static_cast<std::uint8_t>(x[i] - ((x[i - B] + p[i]) >> 1));
      }
      return;
    case RowFilter::paeth:
      apply_paeth<B>(x, p, length, out);
      return;
  }
}

}  // namespace

RowFilter choose_row_filter(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                            std::size_t pixel_bytes) {
  if (length == 0) return RowFilter::none;
  return pixel_bytes == 1 ? choose<1>(row, above, length) : choose<4>(row, above, length);
}

void apply_row_filter(RowFilter filter, const std::uint8_t* row, const std::uint8_t* above,
                      std::size_t length, std::size_t pixel_bytes, std::uint8_t* out) {
  if (pixel_bytes == 1) {
    apply<1>(filter, row, above, length, out);
  } else {
    apply<4>(filter, row, above, length, out);
  }
}

}  // namespace velno
