/*
 * Serves a page fragment by stripping the .html suffix and searching the build's table in order
 * for the rest of the name; a name without the suffix, or one not in the table, gets 404.
 */
#include "app/protocol/page_fragments.hpp"

#include <cstdint>

namespace velno {

Response serve_page_fragment(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".html";
  if (file_name.ends_with(kSuffix)) {
    const std::string_view name = file_name.substr(0, file_name.size() - kSuffix.size());
    for (const PageFragmentFile& file : later_page_fragments()) {
      if (file.name != name) continue;
      Response response;
      response.headers.emplace_back("content-type", kHtmlType);
      // The body points into the table's bytes instead of copying them.
      response.body = std::span<const std::uint8_t>(file.bytes.data(), file.bytes.size());
      return response;
    }
  }
  return text_response(404, "Not Found");
}

}  // namespace velno
