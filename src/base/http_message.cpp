/*
 * Builds and queries the server's plain request and response values. Headers are searched by name
 * with ASCII case ignored, a URI is split into path and query, and responses are assembled with
 * their content type and body.
 */
#include "base/http_message.hpp"

#include "base/ascii_case.hpp"

#include <algorithm>
#include <cstddef>

namespace velno {
namespace {

// Linear search that returns the first match, so when a header name repeats only its earliest
// entry counts.
std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> Request::header(std::string_view name) const {
  return find_header(headers, name);
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  return find_header(headers, name);
}

Request request_from_uri(std::string method, std::string_view uri, HeaderList headers) {
  Request request;
  request.method = std::move(method);
  request.headers = std::move(headers);
  // The fragment is cut first so that a "?" inside it is not taken for the start of the query;
  // e.g. "/a#b?c" gives path "/a" and no query.
  if (const std::size_t hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
  std::string_view query;
  if (const std::size_t mark = uri.find('?'); mark != std::string_view::npos) {
    query = uri.substr(mark + 1);
    uri = uri.substr(0, mark);
  }
  // "scheme://authority/path": the path starts at the first "/" after the authority.
  if (const std::size_t scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view rest = uri.substr(scheme_end + 3);
    const std::size_t slash = rest.find('/');
    uri = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  request.path = uri.empty() ? "/" : std::string(uri);
  request.query = std::string(query);
  return request;
}

std::span<const std::uint8_t> Response::body_bytes() const {
  if (const auto* view = std::get_if<std::span<const std::uint8_t>>(&body)) return *view;
  // The owned vector converts to a span over its buffer, which stays valid only while this
  // response lives and its body is not changed.
  return std::get<std::vector<std::uint8_t>>(body);
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

Response text_response(std::uint16_t status, std::string_view text) {
  Response response;
  response.status = status;
  response.headers.emplace_back("content-type", kTextType);
  response.body = bytes_of(text);
  return response;
}

Response success_response(std::string_view type, std::vector<std::uint8_t> body, HeaderList extra) {
  Response response;
  response.headers.emplace_back("content-type", type);
  response.headers.emplace_back("Cache-Control", "no-store");
  for (auto& header : extra) response.headers.push_back(std::move(header));
  // Comes after the extra headers, and is taken from the body's size before the body is moved into
  // the response.
  response.headers.emplace_back("content-length", std::to_string(body.size()));
  response.body = std::move(body);
  return response;
}

}  // namespace velno
