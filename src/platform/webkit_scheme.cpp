#include "platform/webkit_scheme.hpp"

#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/protocol/http_message.hpp"
#include "app/protocol/page_server.hpp"
#include "app/startup_trace.hpp"
#include "app/webview_host.hpp"

namespace velno::platform {
namespace {

void collect_header(const char* name, const char* value, gpointer headers) {
  static_cast<HeaderList*>(headers)->emplace_back(name, value);
}

// The body as GBytes without copying: constant bytes are lent, an owned buffer
// is moved into the GBytes.
GBytes* body_bytes(Response& response) {
  if (auto* constant = std::get_if<std::span<const std::uint8_t>>(&response.body)) {
    return g_bytes_new_static(constant->data(), constant->size());
  }
  auto owned = std::make_unique<std::vector<std::uint8_t>>(
      std::move(std::get<std::vector<std::uint8_t>>(response.body)));
  const auto* data = owned->data();
  const auto size = owned->size();
  return g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned.release());
}

}  // namespace

void answer_scheme_request(WebKitURISchemeRequest* request, DocumentState& document) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  mark_startup("request", uri != nullptr ? uri : "");
  HeaderList headers;
  if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(in, collect_header, &headers);
  }
  Response response =
      is_own_page_uri(uri != nullptr ? uri : "")
          ? handle_protocol_request(document, request_from_uri(method != nullptr ? method : "GET",
                                                               uri, std::move(headers)))
          : text_response(404, "Not Found");

  GBytes* bytes = body_bytes(response);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* out =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(out, response.status, nullptr);
  SoupMessageHeaders* out_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(out_headers, name.c_str(), value.c_str());
  }
  if (auto type = response.header("content-type")) {
    webkit_uri_scheme_response_set_content_type(out, std::string(*type).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(out, out_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, out);
  g_object_unref(out);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  mark_startup("answered", uri != nullptr ? uri : "");
}

}  // namespace velno::platform
