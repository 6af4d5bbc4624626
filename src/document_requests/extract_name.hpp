#pragma once
// The name the extraction's save dialog proposes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/page_numbers.hpp"

namespace velno {

// "{prefix}{stem}{suffix}.pdf": the stem of the display name ("selected" when
// there is none), and "_p{n}" for one page or "_p{first}-{last}" for several;
// the stem cut by whole characters where the name would pass 255 bytes.
std::string extract_default_file_name(const std::optional<std::string>& display_name,
                                      const PageNumbers& pages, std::string_view prefix);
std::string extract_default_file_name(const std::optional<std::string>& display_name,
                                      PageSpan pages, std::string_view prefix);

}  // namespace velno
