#include "app/protocol/page_server.hpp"

#include <cstdint>
#include <span>
#include <string_view>

#include "app/i18n.hpp"
#include "app/protocol/pdfium_routes.hpp"
#include "app/protocol/raw_document.hpp"
#include "assets.hpp"
#include "embedded.hpp"

VELNO_EMBEDDED(velno_index_html)

namespace velno {
namespace {

Response index_page() {
  const std::span<const unsigned char> page = velno_embedded_velno_index_html();
  Response response;
  response.headers.emplace_back("content-type", kHtmlType);
  response.body = std::span<const std::uint8_t>(page.data(), page.size());
  return response;
}

}  // namespace

Response text_error_response(std::string message) {
  return text_response(500, localize_runtime_message(message));
}

Response handle_protocol_request(DocumentState& state, Request request) {
  const std::string_view path = request.path;
  if (path == "/" || path == "/index.html") return index_page();
  if (path == "/pdf") return serve_raw_document(state, request);
  if (const std::optional<PageRoute> route = pdfium_route(path)) {
    return serve_pdfium_route(state, *route, request);
  }
  if (path.size() >= 7 && path.starts_with("/pdfjs/")) return serve_asset(path.substr(1));
  return text_response(404, "Not Found");
}

}  // namespace velno
