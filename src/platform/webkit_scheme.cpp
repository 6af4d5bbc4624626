#include "platform/webkit_scheme.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/app_info.hpp"
#include "base/http_message.hpp"
#include "base/startup_trace.hpp"

namespace velno::platform {
namespace {

void collect_header(const char* name, const char* value, gpointer headers) {
  static_cast<HeaderList*>(headers)->emplace_back(name, value);
}

// The body as GBytes without copying: constant bytes are lent, an owned buffer
// is moved into the GBytes.
GBytes* body_bytes(Response& response) {
  // Static bytes are not copied, so the lent span must stay valid as long as the stream may read
  // it.
  if (auto* constant = std::get_if<std::span<const std::uint8_t>>(&response.body)) {
    return g_bytes_new_static(constant->data(), constant->size());
  }
  // The vector moves to the heap so its buffer stays where `data` points; the free function
  // deletes it once the last GBytes reference goes. data and size are read before release hands
  // the pointer over.
  auto owned = std::make_unique<std::vector<std::uint8_t>>(
      std::move(std::get<std::vector<std::uint8_t>>(response.body)));
  const auto* data = owned->data();
  const auto size = owned->size();
  return g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned.release());
}

// A request waiting for its answer; it holds a reference to WebKit's request.
struct PendingRequest {
  WebKitURISchemeRequest* request;
  std::string uri;
  Response response;
};

void finish(WebKitURISchemeRequest* request, Response& response, const std::string& uri) {
  GBytes* bytes = body_bytes(response);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The length comes from the bytes, so WebKit knows the body's full size before reading it.
  WebKitURISchemeResponse* out =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(out, response.status, nullptr);
  SoupMessageHeaders* out_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(out_headers, name.c_str(), value.c_str());
  }
  // Content-Type is also set on its own, apart from the header list, when the Response carries
  // one.
  if (auto type = response.header("content-type")) {
    webkit_uri_scheme_response_set_content_type(out, std::string(*type).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(out, out_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, out);
  // Only this function's own references are dropped here; WebKit keeps what the finished request
  // still needs.
  g_object_unref(out);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  mark_startup("answered", uri);
}

gboolean finish_pending(gpointer data) {
  auto* pending = static_cast<PendingRequest*>(data);
  finish(pending->request, pending->response, pending->uri);
  // Runs once: the source is removed after the answer, and drop_pending follows as its destroy
  // function.
  return G_SOURCE_REMOVE;
}

void drop_pending(gpointer data) {
  auto* pending = static_cast<PendingRequest*>(data);
  g_object_unref(pending->request);
  delete pending;
}

}  // namespace

void answer_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& scheme) {
  const char* uri_text = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string uri = uri_text != nullptr ? uri_text : "";
  mark_startup("request", uri);
  if (!is_own_page_uri(uri)) {
    Response refused = text_response(404, "Not Found");
    finish(request, refused, uri);
    return;
  }
  HeaderList headers;
  if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(in, collect_header, &headers);
  }
  Request parsed = request_from_uri(method != nullptr ? method : "GET", uri, std::move(headers));
  // Held until drop_pending; the 404 path answers before returning and needs none.
  g_object_ref(request);
  // The handler may call this on any thread; the PendingRequest owns everything the answer needs,
  // so nothing here depends on the caller's stack.
  scheme(std::move(parsed), [request, uri = std::move(uri)](Response response) mutable {
    // At once when called on the loop's own thread, else from the loop.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, finish_pending,
                               new PendingRequest{request, std::move(uri), std::move(response)},
                               drop_pending);
  });
}

}  // namespace velno::platform
