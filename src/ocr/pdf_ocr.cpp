/*
 * Runs the recognition job. run_ocr seals the document and counts its pages through the helper
 * jobs, and read_pages walks the pages in order, calling prepare_ocr_page for each. Pages with
 * text are counted as skipped; the rest are recognised by one engine, made when first needed and
 * kept for the rest of the run. The collected results, carrying each page's geometry and deskew
 * turn, go to write_ocr_text_layer. Progress is reported once per page while reading, at total + 1
 * as writing begins, and then once per written page.
 */
#include "ocr/pdf_ocr.hpp"

#include <algorithm>

#include "ocr/ocr_text_layer.hpp"
#include "ocr/page_image.hpp"

namespace velno {
namespace {

// How recognition words a PDFium call's failure on page `page_number`.
struct PageFailures {
  explicit PageFailures(std::uint32_t page_number) : page(page_number) {}
  // Words a helper-job error with the read, page-get and render keys and this page's number; the
  // first key is left empty.
  Message message(const HelperJobError& error) const {
    return job_error_message(
        error, JobErrorKeys{"", "rt.pdf_read_failed_detail_alt", "rt.page_get_failed_page", "rt.page_render_failed_page"},
        page);
  }
  std::uint32_t page;
};

// The words of every page without text, one page prepared and recognised at
// a time; the engine made at the first such page.
struct PageReading {
  std::vector<OcrPageResult> results;
  std::uint32_t skipped = 0;
  // Words over all recognised pages; run_ocr treats zero as no text found.
  std::size_t words = 0;
};

std::expected<PageReading, Message> read_pages(HelperJobs& jobs, const JobDocument& document,
                                                   std::uint16_t count, const OcrOptions& options,
                                                   const OcrProgressSink& progress, const OcrEngineFactory& engines) {
  PageReading reading;
  OcrEngine engine;
  RenderBuffer buffer;
  for (std::uint32_t p = 1; p <= count; ++p) {
    if (progress) progress(p, count, reading.skipped);
    auto image = prepare_ocr_page(jobs, document, p, options, buffer);
    if (!image) return std::unexpected(image.error());
    // A page returned without pixels had text and is counted as skipped.
    if (!image->pixels) {
      ++reading.skipped;
      continue;
    }
    // Made at the first page that needs it, so a document whose pages all have text never builds
    // an engine, and a factory failure ends the run at that page.
    if (!engine) {
      auto made = engines(options.lang);
      if (!made) return std::unexpected(made.error());
      engine = std::move(*made);
    }
    auto lines = ocr_recognize_bitmap(*engine, *image->pixels, image->width, image->height);
    if (!lines) return std::unexpected(lines.error());
    for (const OcrLine& line : *lines) reading.words += line.words.size();
    // Keeps the page number and the geometry the layout needs to carry boxes back into page space:
    // page size as shown, image size, deskew turn, quarter turns and box corner.
    reading.results.push_back(OcrPageResult{std::move(*lines), p, image->page_width_pt, image->page_height_pt,
                                            image->width, image->height, image->deskew_degrees,
                                            image->quarter_turns, image->box_left, image->box_bottom});
  }
  return reading;
}

}  // namespace

std::expected<OcrPageImage, Message> prepare_ocr_page(HelperJobs& jobs, const JobDocument& document,
                                                          std::uint32_t page_number, const OcrOptions& options,
                                                          RenderBuffer& buffer) {
  const PageFailures failures(page_number);
  OcrPageImage image;
  image.page_number = page_number;
  RenderTarget drawn;
  // A page with text anywhere on its area is left undrawn.
  auto rendered = jobs.render_page(
      document, page_number - 1, RenderMode::appearances_only, true,
      [&](const PageFacts& facts) -> std::expected<std::optional<RenderTarget>, HelperJobError> {
        image.page_width_pt = facts.size.width;
        image.page_height_pt = facts.size.height;
        image.quarter_turns = facts.quarter_turns;
        // The smaller of each pair of edges, so a box whose edges come swapped still gives its
        // lower-left corner.
        image.box_left = static_cast<float>(std::min(facts.box.left, facts.box.right));
        image.box_bottom = static_cast<float>(std::min(facts.box.bottom, facts.box.top));
        // Returning no target leaves the page undrawn; the facts above are recorded either way.
        if (facts.has_text) return std::nullopt;
        const OcrImageSize pixels = ocr_image_size(facts.size.width, facts.size.height);
        // The one buffer is reused for every page; a failed reservation comes back as a
        // render-stage error.
        auto target = buffer.reserve(pixels.width, pixels.height);
        if (!target) return std::unexpected(HelperJobError{HelperJobError::Stage::render, std::move(target.error())});
        // Kept past the callback because its width, height and stride describe the pixels left in
        // the buffer.
        drawn = *target;
        return drawn;
      });
  if (!rendered) return std::unexpected(failures.message(rendered.error()));
  // Not drawn: the image goes back with its page facts but without pixels.
  if (!rendered->drawn) return image;

  image.width = drawn.width;
  image.height = drawn.height;
  // Copied out of the shared buffer, so rendering the next page does not overwrite this one's
  // pixels.
  std::vector<std::uint8_t> bgra = copy_bgra_rows(buffer.pixels(), drawn.width, drawn.height, drawn.stride);
  PreparedPageImage prepared = prepare_page_image(std::move(bgra), image.width, image.height, options);
  image.pixels = std::move(prepared.bgra);
  image.deskew_degrees = prepared.turned_degrees;
  return image;
}

std::expected<std::vector<std::uint8_t>, Message> run_ocr(HelperJobs& jobs,
                                                              std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress,
                                                              const OcrEngineFactory& engines) {
  // A document that cannot be sealed fails with the read error, carrying the system reason as its
  // detail.
  auto sealed = seal_job_document(document);
  if (!sealed) {
    return std::unexpected(Message("rt.pdf_read_failed_detail_alt")
                               .with_message("detail", Message::system_reason(std::move(sealed.error()))));
  }
  auto count = jobs.page_count(*sealed);
  if (!count) return std::unexpected(job_error_message(count.error(), {"", "rt.pdf_read_failed_detail_alt", "", ""}));
  if (*count == 0) return std::unexpected(Message("rt.pdf_no_pages"));
  auto reading = read_pages(jobs, *sealed, *count, options, progress, engines);
  if (!reading) return std::unexpected(reading.error());
  // Checked before the word count, because a document whose pages are all skipped also has zero
  // words and must end with the marker, not rt.ocr_no_text.
  if (reading->skipped == *count) return std::unexpected(Message(std::string(ALL_HAVE_TEXT_MARKER)));
  if (reading->words == 0) return std::unexpected(Message("rt.ocr_no_text"));
  // Opens the text-layer phase at total + 1 before any page is written.
  if (progress) progress(*count + 1u, *count, reading->skipped);
  return write_ocr_text_layer(jobs, *sealed, reading->results,
                              OcrProgressReporter{progress, *count, reading->skipped});
}

std::expected<std::vector<std::uint8_t>, Message> run_ocr(HelperJobs& jobs,
                                                              std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress) {
  // The default factory, building the engine for the chosen language through create_ocr_engine.
  return run_ocr(jobs, document, options, progress,
                 [](std::string_view lang) { return create_ocr_engine(lang); });
}

}  // namespace velno
