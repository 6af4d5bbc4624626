/*
 * Reads the page server's PDFium requests before any document is consulted. pdfium_route maps a
 * path to one of four routes, read_page_job turns the query into a PageJob or an early refusal,
 * and refuse_without_password answers a job whose document needs a password that was not given.
 * Every refusal goes through route_refusal, which answers in JSON for doc_info and page_info and
 * in plain text for the image routes. Display gamma comes from the query's gamma, else
 * VELNO_DISPLAY_GAMMA, and is clamped by choose_display_gamma.
 */
#include "helper_client/page_routes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/fit_size.hpp"
#include "base/query_params.hpp"
#include "base/text_encoding.hpp"
#include "i18n/wording.hpp"

namespace velno {
namespace {

// Only the two .json routes answer in JSON; both PNG routes get their refusals as plain text.
bool answers_json(PageRoute route) { return route == PageRoute::doc_info || route == PageRoute::page_info; }

// The page number of the query: present, parsable and not 0.
std::optional<std::uint32_t> requested_page(const Request& request) {
  // Pages count from 1, so a 0 is treated like an absent page and ends in missing_page.
  const std::optional<std::uint32_t> page = query_param_u32(request.query, "page");
  if (!page || *page == 0) return std::nullopt;
  return page;
}

}  // namespace

Message failure_with(std::string key, Message detail) {
  return Message(std::move(key)).with_message("detail", std::move(detail));
}

Response text_error_response(const Message& message) { return text_response(500, shown_text(message)); }

std::optional<PageRoute> pdfium_route(std::string_view path) {
  if (path == "/pdfium/doc.json") return PageRoute::doc_info;
  if (path == "/pdfium/page.json") return PageRoute::page_info;
  if (path == "/pdfium/page.png") return PageRoute::page_png;
  if (path == "/pdfium/page.fit.png") return PageRoute::page_fit_png;
  return std::nullopt;
}

Response route_refusal(PageRoute route, std::uint16_t status, std::string_view code, bool with_length) {
  if (!answers_json(route)) {
    std::string text(code);
    // Underscores become spaces, so "missing_page" is sent as "missing page".
    std::ranges::replace(text, '_', ' ');
    return text_response(status, text);
  }
  const std::string body = "{\"error\":\"" + std::string(code) + "\"}";
  Response response;
  response.status = status;
  response.headers.emplace_back("content-type", kJsonType);
  // password_answer asks for content-length; the other refusals in this file leave it off.
  if (with_length) response.headers.emplace_back("content-length", std::to_string(body.size()));
  response.body = bytes_of(body);
  return response;
}

Response password_answer(PageRoute route, bool incorrect) {
  return route_refusal(route, 401, incorrect ? "password_incorrect" : "password_required", true);
}

bool has_password(const std::optional<std::string>& password) { return password && !password->empty(); }

std::variant<PageJob, Response> read_page_job(PageRoute route, const Request& request) {
  PageJob job;
  job.route = route;
  // doc_info needs no page, so its job carries only the route.
  if (route == PageRoute::doc_info) return job;
  const std::optional<std::uint32_t> number = requested_page(request);
  // The page is checked before any route-specific field, so a missing page is reported first.
  if (!number) return route_refusal(route, 400, "missing_page");
  job.page = *number;
  if (route == PageRoute::page_info) return job;

  if (route == PageRoute::page_png) {
    const auto dimension = [&](std::string_view key) {
      // An absent, unparsable or 0 side becomes 1, so ?w=0&h=300 asks for 1×300.
      const std::uint32_t value = query_param_u32(request.query, key).value_or(1);
      return value == 0 ? 1u : value;
    };
    job.width = dimension("w");
    job.height = dimension("h");
  } else {
    const auto at_least_one = [&](std::string_view key) {
      const std::optional<float> value = query_param_f32(request.query, key);
      // fmax returns the other argument when one is NaN, so a NaN vw also yields 1, and anything
      // below 1 is raised to 1.
      return value ? std::fmax(*value, 1.0f) : 1.0f;
    };
    job.view_width = at_least_one("vw");
    job.view_height = at_least_one("vh");
    job.zoom = query_param_f32(request.query, "zoom").value_or(1.0f);
    job.dpr = query_param_f32(request.query, "dpr").value_or(1.0f);
  }
  job.gamma = request_display_gamma(request.query);
  // The product is taken in 64 bits so two large sides cannot wrap: 70000×70000 is 4.9e9, past 32
  // bits. Only page_png is checked here.
  if (route == PageRoute::page_png && std::uint64_t{job.width} * job.height > kPixelBudget) {
    return text_response(400, "too large");
  }
  return job;
}

std::optional<Response> refuse_without_password(const PageJob& job) {
  // false: no password was given at all, so the answer is password_required.
  if (job.password_required && !has_password(job.password)) return password_answer(job.route, false);
  return std::nullopt;
}

float choose_display_gamma(std::optional<float> requested, std::optional<std::string_view> environment) {
  float gamma = 1.0f;
  if (requested) {
    gamma = *requested;
  } else if (environment && is_valid_utf8(*environment)) {
    if (const std::optional<float> parsed = parse_f32(*environment)) gamma = *parsed;
  }
  // For example, a requested 0.02 becomes 0.1 and 25 becomes 10.
  if (gamma < 0.1f) gamma = 0.1f;
  if (gamma > 10.0f) gamma = 10.0f;
  return gamma;
}

float request_display_gamma(std::string_view query) {
  // The environment is read again on each call rather than kept.
  const char* environment = std::getenv("VELNO_DISPLAY_GAMMA");
  return choose_display_gamma(query_param_f32(query, "gamma"),
                              environment ? std::optional<std::string_view>(environment) : std::nullopt);
}

}  // namespace velno
