#pragma once
// The page server's own request and response: plain values, no browser types.
// The browser-control host converts its requests into these and delivers the
// responses unchanged (status, headers in order, body).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velno {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  // The URI's path as it arrived (not percent-decoded); "/" for an empty path.
  std::string path = "/";
  // The URI's query after "?", without the "?"; empty when there is none.
  std::string query;
  HeaderList headers;

  // The value of the first header named `name`, ASCII case ignored.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Splits a URI ("velno://localhost/pdfium/page.png?page=1" or "/pdf?t=1") into
// path and query; a fragment is dropped.
Request request_from_uri(std::string method, std::string_view uri, HeaderList headers = {});

struct Response {
  std::uint16_t status = 200;
  HeaderList headers;
  // Either constant bytes held by the program or a buffer the response owns.
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> body;

  std::span<const std::uint8_t> body_bytes() const;
  // The value of the first header named `name`, ASCII case ignored.
  std::optional<std::string_view> header(std::string_view name) const;
};

inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";
inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
inline constexpr std::string_view kPngType = "image/png";
inline constexpr std::string_view kPdfType = "application/pdf";

std::vector<std::uint8_t> bytes_of(std::string_view text);

// status, `content-type` and the text as body; no other header.
Response text_response(std::uint16_t status, std::string_view text);

// 200 with `content-type`, `Cache-Control` "no-store", the extra headers,
// then `content-length`.
Response success_response(std::string_view type, std::vector<std::uint8_t> body, HeaderList extra = {});

}  // namespace velno
