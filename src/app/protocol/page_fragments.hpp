#pragma once
// The fragments of the page that it fetches after its first page
// (web/fragments.txt): each is served as /fragments/<name>.html.
#include <span>
#include <string_view>

#include "base/http_message.hpp"

namespace velno {

struct PageFragmentFile {
  std::string_view name;
  std::span<const unsigned char> bytes;
};

// Every later fragment, in the list's order; the build writes the table.
std::span<const PageFragmentFile> later_page_fragments();

// The answer to /fragments/<file_name>: the fragment's file as HTML, else 404.
Response serve_page_fragment(std::string_view file_name);

}  // namespace velno
