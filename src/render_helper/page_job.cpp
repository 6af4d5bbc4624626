#include "render_helper/page_job.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <expected>
#include <functional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fit_size.hpp"
#include "base/number_text.hpp"
#include "engine/pdfium_instance.hpp"
#include "helper_client/page_routes.hpp"
#include "render_helper/display_gamma.hpp"
#include "render_helper/page_png.hpp"

namespace velno {
namespace {

// Declared in release order reversed: the document closes before the instance.
struct OpenDocument {
  PdfiumInstance pdfium;
  PdfiumDocument document;
  std::uint16_t page_count = 0;     // the pages that can be shown
  std::uint32_t pages_in_file = 0;  // more for a document past kMaxPageCount
};

// For a document with more pages than can be shown, the answer says how many
// it has, so that the page can tell the user.
HeaderList page_limit_headers(const OpenDocument& open) {
  if (open.pages_in_file <= open.page_count) return {};
  return {{"X-Velno-File-Pages", std::to_string(open.pages_in_file)}};
}

// The document opened, or the finished answer (with the password flag).
std::expected<OpenDocument, PageJobAnswer> open_document(const PageJob& job, const PageJobSource& source) {
  auto pdfium = load_pdfium_bindings();
  if (!pdfium) {
    return std::unexpected(PageJobAnswer{text_error_response(failure_with("rt.pdfium_load_failed_detail", std::move(pdfium.error())))});
  }
  auto document = std::holds_alternative<std::span<const std::uint8_t>>(source)
                      ? pdfium->open_document_from_memory(std::get<std::span<const std::uint8_t>>(source),
                                                          job.password)
                      : pdfium->open_document_from_file(std::get<std::filesystem::path>(source), job.password);
  if (!document) {
    if (job.password_required || document.error().is_password()) {
      return std::unexpected(PageJobAnswer{password_answer(job.route, has_password(job.password)), true});
    }
    return std::unexpected(
        PageJobAnswer{text_error_response(failure_with("rt.pdf_read_failed_detail_alt", document.error().reason()))});
  }
  const std::uint16_t count = pdfium->page_count(*document);
  const std::uint32_t in_file = pdfium->pages_in_file(*document);
  return OpenDocument{std::move(*pdfium), std::move(*document), count, in_file};
}

// Page number p (at least 1) of the open document; beyond the count, the last
// page, unless the document has pages past the ones that can be shown: then
// such a number is refused rather than answered with another page.
std::expected<PdfiumPage, Response> choose_page(const OpenDocument& open, std::uint32_t number,
                                                PageRoute route) {
  if (open.page_count == 0) return std::unexpected(route_refusal(route, 404, "no_pages"));
  if (number > open.page_count && open.pages_in_file > open.page_count) {
    Response refused = route_refusal(route, 404, "page_beyond_limit");
    for (auto& header : page_limit_headers(open)) refused.headers.push_back(std::move(header));
    return std::unexpected(std::move(refused));
  }
  const std::uint32_t index = std::min<std::uint32_t>(number, open.page_count) - 1;
  auto page = open.pdfium.load_page(open.document, index);
  if (!page) return std::unexpected(text_error_response(failure_with("rt.page_get_failed_detail", page.error().reason())));
  return std::move(*page);
}

// Renders the page at width × height into pixels of its own; the bitmap is
// released before they are returned, the page, document and instance after.
std::expected<PagePixels, Response> render_page_pixels(const OpenDocument& open, const PdfiumPage& page,
                                                       std::uint32_t width, std::uint32_t height) {
  const auto failed = [](const PdfiumError& error) {
    return std::unexpected(text_error_response(failure_with("rt.render_failed_detail", error.reason())));
  };
  std::optional<PagePixels> pixels = allocate_page_pixels(width, height);
  if (!pixels) return failed(PdfiumError::failed("FPDFBitmap_CreateEx"));
  auto bitmap = open.pdfium.render_page_into(page, static_cast<int>(width), static_cast<int>(height),
                                             pixels->span(), static_cast<int>(pixels->stride));
  if (!bitmap) return failed(bitmap.error());
  return std::move(*pixels);
}

Response doc_info(const OpenDocument& open) {
  const std::string body = "{\"total_pages\":" + std::to_string(open.page_count) + "}";
  return success_response(kJsonType, bytes_of(body), page_limit_headers(open));
}

Response page_info(const OpenDocument& open, const PdfiumPage& page, std::uint32_t number) {
  const PageSizePt size = open.pdfium.page_size_pt(page);
  const int quarter_turns = open.pdfium.page_rotation(page);
  nlohmann::ordered_json info;
  info["height_pt"] = static_cast<double>(size.height);
  info["page"] = number;
  info["rotate_deg"] = quarter_turns >= 0 && quarter_turns <= 3 ? quarter_turns * 90 : 0;
  info["total_pages"] = open.page_count;
  info["width_pt"] = static_cast<double>(size.width);
  return success_response(kJsonType, bytes_of(info.dump()), page_limit_headers(open));
}

// The pixels of an image route with the headers its answer carries after
// Cache-Control.
struct RenderedPage {
  std::expected<PagePixels, Response> pixels;
  HeaderList metrics;
};

RenderedPage render_for(const PageJob& job, const OpenDocument& open, const PdfiumPage& page) {
  if (job.route == PageRoute::page_png) return {render_page_pixels(open, page, job.width, job.height), {}};
  const PageSizePt size = open.pdfium.page_size_pt(page);
  const FitSize fit =
      compute_fit_size(size.width, size.height, job.view_width, job.view_height, job.zoom, job.dpr);
  HeaderList metrics{{"X-Velno-Total-Pages", std::to_string(open.page_count)},
                     {"X-Velno-Width-Pt", float_header_text(size.width)},
                     {"X-Velno-Height-Pt", float_header_text(size.height)},
                     {"X-Velno-Css-Width", std::to_string(fit.css_width)},
                     {"X-Velno-Css-Height", std::to_string(fit.css_height)}};
  for (auto& header : page_limit_headers(open)) metrics.push_back(std::move(header));
  return {render_page_pixels(open, page, fit.px_width, fit.px_height), std::move(metrics)};
}

// The route's work on the open document; PDFium is released before the image
// is encoded when `release` is given, so that the encoder has every processor
// to itself.
PageJobAnswer answer_from(const PageJob& job, const OpenDocument& open, const std::function<void()>& release) {
  const std::uint32_t page_count = open.pages_in_file;
  RenderedPage rendered;
  {
    if (job.route == PageRoute::doc_info) return {doc_info(open), false, page_count};
    auto page = choose_page(open, job.page, job.route);
    if (!page) return {std::move(page.error()), false, page_count};
    if (job.route == PageRoute::page_info) return {page_info(open, *page, job.page), false, page_count};
    rendered = render_for(job, open, *page);
  }
  if (release) release();
  if (!rendered.pixels) return {std::move(rendered.pixels.error()), false, page_count};
  return {page_png_response(*rendered.pixels, gamma_correction(job.gamma), std::move(rendered.metrics)), false,
          page_count};
}

std::optional<PageDocumentIdentity> identity_of(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  const auto ns = [](const timespec& at) { return std::int64_t{at.tv_sec} * 1'000'000'000 + at.tv_nsec; };
  return PageDocumentIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                              static_cast<std::uint64_t>(status.st_size), ns(status.st_mtim), ns(status.st_ctim)};
}

}  // namespace

PageJobAnswer run_page_job(const PageJob& job, const PageJobSource& source) {
  auto open = open_document(job, source);
  if (!open) return std::move(open.error());
  std::optional<OpenDocument> held(std::move(*open));
  return answer_from(job, *held, [&held] { held.reset(); });
}

std::optional<PageDocumentIdentity> page_document_identity(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<PageDocumentIdentity> page_document_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

struct KeptPageDocument::Kept {
  PageDocumentIdentity identity;
  std::optional<std::string> password;
  // Declared before the document, so that it outlives it.
  std::shared_ptr<const void> holder;
  OpenDocument open;
};

KeptPageDocument::KeptPageDocument() = default;
KeptPageDocument::KeptPageDocument(KeptPageDocument&&) noexcept = default;
KeptPageDocument& KeptPageDocument::operator=(KeptPageDocument&&) noexcept = default;
KeptPageDocument::~KeptPageDocument() = default;

void KeptPageDocument::release() noexcept { kept_.reset(); }

PageJobAnswer run_page_job(const PageJob& job, const PageJobSource& source, const PageDocumentIdentity& identity,
                           std::shared_ptr<const void> holder, KeptPageDocument& kept) {
  if (kept.kept_ == nullptr || kept.kept_->identity != identity || kept.kept_->password != job.password) {
    // PDFium is loaded once in the process at a time: the document kept goes first.
    kept.release();
    auto open = open_document(job, source);
    if (!open) return std::move(open.error());
    kept.kept_ = std::make_unique<KeptPageDocument::Kept>(
        KeptPageDocument::Kept{identity, job.password, std::move(holder), std::move(*open)});
  }
  return answer_from(job, kept.kept_->open, {});
}

}  // namespace velno
