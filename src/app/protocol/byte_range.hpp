#pragma once
// The single byte range of an HTTP `range` header ("bytes=0-499", "bytes=500-",
// "bytes=-500"); lists of ranges and other units are not served.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace velno {

// (start, end), end exclusive, 0 <= start <= end <= total; none when the value
// is malformed or cannot be satisfied for a document of `total` bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_range_header(std::string_view value,
                                                                         std::uint64_t total);

}  // namespace velno
