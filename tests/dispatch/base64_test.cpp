#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace velno {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownVectorsBothWays) {
  const struct {
    std::string_view plain;
    std::string_view encoded;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xFF\xFE\x00", 3), "//4A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded);
    const auto decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, bytes_of(c.plain));
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  for (std::size_t length : {1u, 2u, 3u, 255u, 256u, 257u}) {
    std::vector<std::uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    const auto decoded = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bytes) << length;
  }
}

TEST(Base64, StrictDecodingRefusesEverythingButCanonicalText) {
  const std::string_view refused[] = {
      "Zg",          // padding missing
      "Zg=",         // length not a multiple of 4
      "Zh==",        // unused bits not zero (one byte)
      "Zm9=",        // unused bits not zero (two bytes)
      "Zo==",        // unused bits not zero, the lowest one clear (one byte)
      "Zm+=",        // unused bits not zero, the lowest one clear (two bytes)
      "====",        // padding only
      "Z===",        // too much padding
      "Zg==Zg==",    // padding inside
      "Z=g=",        // padding before data
      "Zm9v\n",      // trailing line break
      " Zm9v",       // leading space
      "Zm 9v",       // inner space
      "Zm9-",        // URL-safe alphabet
      "Zm9_",
      "Zm9\xE3",     // non-ASCII byte
      std::string_view("Zm\0v", 4),
  };
  for (std::string_view text : refused) {
    EXPECT_FALSE(base64_decode(text).has_value()) << text;
  }
}

TEST(Base64, ErrorNamesTheOffsetOfTheBadCharacter) {
  const auto decoded = base64_decode("Zm9v Zm9");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().find("offset 4"), std::string::npos) << decoded.error();
}

}  // namespace
}  // namespace velno
