/*
 * These tests check query-string reading. query_param_u32 takes the first value for a key that
 * parses as a whole decimal number from 0 to 4294967295. parse_f32 reads decimal, exponent,
 * infinity and NaN text in full, rejecting anything partial. parse_query splits form data into
 * pairs and decodes "+" and percent escapes in keys and values. query_param_f32 applies the same
 * first-value-that-parses rule as the u32 reader, but for floats.
 */
#include "base/query_params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace velno {
namespace {

// page is nullopt when no value for the key parses.
struct U32Case {
  std::string_view query;
  std::optional<std::uint32_t> page;
};

TEST(QueryParams, FirstPageValueThatParsesWins) {
  // The maximum unsigned 32-bit value passes, and one more is refused rather than wrapped. A space
  // on either side of the digits makes the value unparsable.
  const U32Case cases[] = {
      {"page=3", 3},
      {"page=%2B2", 2},            // an encoded "+" is the sign
      {"page=+2", std::nullopt},   // a bare "+" is a space in form data
      {"page=x&page=3", 3},        // an unparsable value is skipped
      {"page=&page=4", 4},         // an empty value does not count
      {"page=5&page=6", 5},
      {"_=1700000000&page=7", 7},
      {"page=4294967295", 4294967295u},
      {"page=4294967296", std::nullopt},
      {"page=0", 0},               // parses; the routes refuse it themselves
      {"page=-1", std::nullopt},
      {"page=+", std::nullopt},
      {"page= 2", std::nullopt},
      {"page=2 ", std::nullopt},
      {"page=1e2", std::nullopt},
      {"Page=2", std::nullopt},    // keys compare exactly
      {"pag%65=8", 8},             // escapes are decoded in keys
      {"page", std::nullopt},
      {"", std::nullopt},
      {"&&page=9&&", 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_param_u32(c.query, "page"), c.page) << c.query;
  }
}

struct F32Case {
  std::string_view text;
  std::optional<float> value;  // NaN compared as NaN
};

TEST(QueryParams, FloatValues) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // Signs, a missing integer or fraction part, exponents, and case-insensitive inf, infinity and
  // nan are accepted. Too large a number gives ±infinity and too small gives 0. Whitespace, hex,
  // commas, doubled signs and partial words are all refused.
  const F32Case cases[] = {
      {"1", 1.0f},          {"+1.5", 1.5f},       {"-2", -2.0f},         {"1.", 1.0f},
      {".5", 0.5f},         {"1e3", 1000.0f},     {"1E-1", 0.1f},        {"2.5e+1", 25.0f},
      {"inf", inf},         {"-Infinity", -inf},  {"INF", inf},          {"nan", nan},
      {"NaN", nan},         {"1e39", inf},        {"-1e400", -inf},      {"1e-50", 0.0f},
      {"0.1", 0.1f},        {"3.4028235e38", std::numeric_limits<float>::max()},
      {"", std::nullopt},   {".", std::nullopt},  {"e5", std::nullopt},  {"1e", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"infinit", std::nullopt},
      {"nan(1)", std::nullopt}, {"1,5", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<float> got = parse_f32(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (!got) continue;
    // NaN never equals itself, so it is checked with isnan.
    if (std::isnan(*c.value)) {
      EXPECT_TRUE(std::isnan(*got)) << c.text;
    } else {
      EXPECT_EQ(*got, *c.value) << c.text;
    }
  }
}

TEST(QueryParams, FloatRoundsToNearest) {
  // 16777217 lies between two floats; it rounds to the even one.
  EXPECT_EQ(parse_f32("16777217"), 16777216.0f);
  // 16777219 lies halfway between 16777218 and 16777220. 16777220 is the even one.
  EXPECT_EQ(parse_f32("16777219"), 16777220.0f);
}

TEST(QueryParams, FormDecoding) {
  // A key with no "=" gets an empty value. Escapes that are invalid or cut short, such as %zz and
  // %4, are kept as they are written.
  const auto pairs = parse_query("a+b=c%20d&e&f=%zz&g=%4");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a b", "c d"}));
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"e", ""}));
  EXPECT_EQ(pairs[2].second, "%zz");
  EXPECT_EQ(pairs[3].second, "%4");
  // The value "abc" does not parse, so the second zoom is used.
  EXPECT_EQ(query_param_f32("zoom=abc&zoom=1.25", "zoom"), 1.25f);
}

}  // namespace
}  // namespace velno
