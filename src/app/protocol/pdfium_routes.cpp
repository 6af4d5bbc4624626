#include "app/protocol/pdfium_routes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/blank_text.hpp"
#include "app/protocol/display_gamma.hpp"
#include "app/protocol/document_source.hpp"
#include "app/protocol/fit_size.hpp"
#include "app/protocol/number_text.hpp"
#include "app/protocol/page_png.hpp"
#include "app/protocol/page_server.hpp"
#include "app/protocol/query_params.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {
namespace {

// JSON routes answer errors as {"error": code}, image routes as short texts.
enum class Answer { json, image };

Response json_response(std::uint16_t status, std::string body, bool with_length) {
  Response response;
  response.status = status;
  response.headers.emplace_back("content-type", kJsonType);
  if (with_length) response.headers.emplace_back("content-length", std::to_string(body.size()));
  response.body = bytes_of(body);
  return response;
}

Response json_error(std::uint16_t status, std::string_view code, bool with_length = false) {
  return json_response(status, "{\"error\":\"" + std::string(code) + "\"}", with_length);
}

Response password_answer(Answer answer, bool incorrect) {
  if (answer == Answer::json) {
    return json_error(401, incorrect ? "password_incorrect" : "password_required", true);
  }
  return text_response(401, incorrect ? "password incorrect" : "password required");
}

Response missing_page(Answer answer) {
  return answer == Answer::json ? json_error(400, "missing_page") : text_response(400, "missing page");
}

bool has_password(const std::optional<std::string>& password) {
  return password && !is_blank(*password);
}

// Declared in release order reversed: the document closes before the instance.
struct OpenDocument {
  PdfiumInstance pdfium;
  PdfiumDocument document;
  std::uint16_t page_count = 0;
};

std::expected<OpenDocument, Response> open_current_document(DocumentState& state, Answer answer) {
  auto snapshot = snapshot_document_source(state);
  if (auto* error = std::get_if<Response>(&snapshot)) return std::unexpected(std::move(*error));
  DocumentSource& source = std::get<DocumentSource>(snapshot);
  if (source.password_required && !has_password(source.password)) {
    return std::unexpected(password_answer(answer, false));
  }

  auto pdfium = load_pdfium_bindings();
  if (!pdfium) return std::unexpected(text_error_response("PDFiumのロードに失敗しました: " + pdfium.error()));
  auto document = std::holds_alternative<std::vector<std::uint8_t>>(source.source)
                      ? pdfium->open_document_from_bytes(
                            std::move(std::get<std::vector<std::uint8_t>>(source.source)), source.password)
                      : pdfium->open_document_from_file(std::get<std::filesystem::path>(source.source),
                                                        source.password);
  if (!document) {
    if (source.password_required || document.error().is_password()) {
      mark_password_required(state);
      return std::unexpected(password_answer(answer, has_password(source.password)));
    }
    return std::unexpected(text_error_response("PDF読み込みに失敗しました: " + document.error().message()));
  }
  const std::uint16_t count = pdfium->page_count(*document);
  return OpenDocument{std::move(*pdfium), std::move(*document), count};
}

// Page number p (at least 1) of the open document; beyond the count, the last page.
std::expected<PdfiumPage, Response> choose_page(const OpenDocument& open, std::uint32_t number,
                                                Answer answer) {
  if (open.page_count == 0) {
    return std::unexpected(answer == Answer::json ? json_error(404, "no_pages")
                                                  : text_response(404, "no pages"));
  }
  const std::uint32_t index = std::min<std::uint32_t>(number, open.page_count) - 1;
  auto page = open.pdfium.load_page(open.document, index);
  if (!page) return std::unexpected(text_error_response("ページ取得に失敗しました: " + page.error().message()));
  return std::move(*page);
}

// The page number of the query: present, parsable and not 0.
std::optional<std::uint32_t> requested_page(const Request& request) {
  const std::optional<std::uint32_t> page = query_param_u32(request.query, "page");
  if (!page || *page == 0) return std::nullopt;
  return page;
}

// Renders the page at width × height into pixels of its own; the bitmap is
// released before they are returned, the page, document and instance after.
std::expected<PagePixels, Response> render_page_pixels(const OpenDocument& open, const PdfiumPage& page,
                                                       std::uint32_t width, std::uint32_t height) {
  const auto failed = [](const PdfiumError& error) {
    return std::unexpected(text_error_response("レンダリングに失敗しました: " + error.message()));
  };
  std::optional<PagePixels> pixels = allocate_page_pixels(width, height);
  if (!pixels) return failed(PdfiumError::failed("FPDFBitmap_CreateEx"));
  auto bitmap = open.pdfium.render_page_into(page, static_cast<int>(width), static_cast<int>(height),
                                             pixels->span(), static_cast<int>(pixels->stride));
  if (!bitmap) return failed(bitmap.error());
  return std::move(*pixels);
}

Response png_answer(std::expected<PagePixels, Response> pixels, const std::optional<GammaTable>& gamma,
                    HeaderList metrics = {}) {
  if (!pixels) return std::move(pixels.error());
  return page_png_response(*pixels, gamma, std::move(metrics));
}

}  // namespace

Response serve_doc_info(DocumentState& state, const Request&) {
  auto open = open_current_document(state, Answer::json);
  if (!open) return std::move(open.error());
  const std::string body = "{\"total_pages\":" + std::to_string(open->page_count) + "}";
  return success_response(kJsonType, bytes_of(body));
}

Response serve_page_info(DocumentState& state, const Request& request) {
  const std::optional<std::uint32_t> number = requested_page(request);
  if (!number) return missing_page(Answer::json);
  auto open = open_current_document(state, Answer::json);
  if (!open) return std::move(open.error());
  auto page = choose_page(*open, *number, Answer::json);
  if (!page) return std::move(page.error());
  const PageSizePt size = open->pdfium.page_size_pt(*page);
  const int quarter_turns = open->pdfium.page_rotation(*page);

  nlohmann::ordered_json info;
  info["height_pt"] = static_cast<double>(size.height);
  info["page"] = *number;
  info["rotate_deg"] = quarter_turns >= 0 && quarter_turns <= 3 ? quarter_turns * 90 : 0;
  info["total_pages"] = open->page_count;
  info["width_pt"] = static_cast<double>(size.width);
  return success_response(kJsonType, bytes_of(info.dump()));
}

Response serve_page_png(DocumentState& state, const Request& request) {
  const std::optional<std::uint32_t> number = requested_page(request);
  if (!number) return missing_page(Answer::image);
  const auto dimension = [&](std::string_view key) {
    const std::uint32_t value = query_param_u32(request.query, key).value_or(1);
    return value == 0 ? 1u : value;
  };
  const std::uint32_t width = dimension("w");
  const std::uint32_t height = dimension("h");
  const std::optional<GammaTable> gamma = request_gamma_correction(request.query);
  if (std::uint64_t{width} * height > kPixelBudget) return text_response(400, "too large");

  std::expected<PagePixels, Response> pixels;
  {
    auto open = open_current_document(state, Answer::image);
    if (!open) return std::move(open.error());
    auto page = choose_page(*open, *number, Answer::image);
    if (!page) return std::move(page.error());
    pixels = render_page_pixels(*open, *page, width, height);
  }
  return png_answer(std::move(pixels), gamma);
}

Response serve_page_fit_png(DocumentState& state, const Request& request) {
  const std::optional<std::uint32_t> number = requested_page(request);
  if (!number) return missing_page(Answer::image);
  const auto at_least_one = [&](std::string_view key) {
    const std::optional<float> value = query_param_f32(request.query, key);
    return value ? std::fmax(*value, 1.0f) : 1.0f;
  };
  const float view_width = at_least_one("vw");
  const float view_height = at_least_one("vh");
  const float zoom = query_param_f32(request.query, "zoom").value_or(1.0f);
  const float dpr = query_param_f32(request.query, "dpr").value_or(1.0f);
  const std::optional<GammaTable> gamma = request_gamma_correction(request.query);

  std::expected<PagePixels, Response> pixels;
  FitSize fit;
  HeaderList metrics;
  {
    auto open = open_current_document(state, Answer::image);
    if (!open) return std::move(open.error());
    auto page = choose_page(*open, *number, Answer::image);
    if (!page) return std::move(page.error());
    const PageSizePt size = open->pdfium.page_size_pt(*page);
    fit = compute_fit_size(size.width, size.height, view_width, view_height, zoom, dpr);
    metrics = {{"X-Velno-Total-Pages", std::to_string(open->page_count)},
               {"X-Velno-Width-Pt", float_header_text(size.width)},
               {"X-Velno-Height-Pt", float_header_text(size.height)},
               {"X-Velno-Css-Width", std::to_string(fit.css_width)},
               {"X-Velno-Css-Height", std::to_string(fit.css_height)}};
    pixels = render_page_pixels(*open, *page, fit.px_width, fit.px_height);
  }
  return png_answer(std::move(pixels), gamma, std::move(metrics));
}

}  // namespace velno
