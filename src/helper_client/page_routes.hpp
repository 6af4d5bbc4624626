#pragma once
// The page server's four PDFium routes as the program reads them: the route
// of a path, the job a request asks for (its query read before the document
// is looked at), and the answers given without the document. The page
// helper answers the job itself (render_helper/page_job.hpp) in the same
// words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/http_message.hpp"
#include "base/message.hpp"
#include "helper_wire/page_job_wire.hpp"

namespace velno {

// The message `key` with `detail` as its {detail}.
Message failure_with(std::string key, Message detail);

// Status 500 with the message worded in the current language, its details
// written to standard error.
Response text_error_response(const Message& message);

// The route of a path, when it is one of the four PDFium routes.
std::optional<PageRoute> pdfium_route(std::string_view path);

// A route's refusal: the JSON routes answer {"error": code} (with its length
// when `with_length`), the image routes the code as a short text, its words
// apart ("no_pages" as "no pages").
Response route_refusal(PageRoute route, std::uint16_t status, std::string_view code, bool with_length = false);

// The 401 answer of a document that needs a password: "password_incorrect"
// when one was given, else "password_required".
Response password_answer(PageRoute route, bool incorrect);

// A password that was given: present and not empty.
bool has_password(const std::optional<std::string>& password);

// The job a request to `route` asks for (the snapshot's fields and the
// language still unset), or the route's answer when its query alone refuses
// it: a missing page, an image over the pixel budget.
std::variant<PageJob, Response> read_page_job(PageRoute route, const Request& request);

// The 401 answer given without loading PDFium when the document needs a
// password and none is cached; none otherwise.
std::optional<Response> refuse_without_password(const PageJob& job);

// The gamma to apply: the requested one if any, else the whole text of the
// environment value if it parses as a float, else 1; clamped to 0.1..10
// (NaN stays NaN).
float choose_display_gamma(std::optional<float> requested, std::optional<std::string_view> environment);

// choose_display_gamma with the request's query and VELNO_DISPLAY_GAMMA.
float request_display_gamma(std::string_view query);

}  // namespace velno
