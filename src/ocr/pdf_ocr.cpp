#include "ocr/pdf_ocr.hpp"

#include "app/blank_text.hpp"
#include "ocr/ocr_text_layer.hpp"
#include "ocr/page_image.hpp"

namespace velno {
namespace {

std::string page_error(std::string_view what, std::uint32_t page_number, const PdfiumError& error) {
  return std::string(what) + " (page " + std::to_string(page_number) + "): " + error.message();
}

// The words of every page without text, one page prepared and recognised at
// a time; the engine made at the first such page.
struct PageReading {
  std::vector<OcrPageResult> results;
  std::uint32_t skipped = 0;
  std::size_t words = 0;
};

std::expected<PageReading, std::string> read_pages(const PdfiumInstance& pdfium,
                                                   const PdfiumDocument& document, std::uint16_t count,
                                                   const OcrOptions& options, const OcrProgressSink& progress,
                                                   const OcrEngineFactory& engines) {
  PageReading reading;
  OcrEngine engine;
  for (std::uint32_t p = 1; p <= count; ++p) {
    if (progress) progress(p, count, reading.skipped);
    auto image = prepare_ocr_page(pdfium, document, p, options);
    if (!image) return std::unexpected(image.error());
    if (!image->pixels) {
      ++reading.skipped;
      continue;
    }
    if (!engine) {
      auto made = engines(options.lang);
      if (!made) return std::unexpected(made.error());
      engine = std::move(*made);
    }
    auto lines = ocr_recognize_bitmap(*engine, *image->pixels, image->width, image->height);
    if (!lines) return std::unexpected(lines.error());
    for (const OcrLine& line : *lines) reading.words += line.words.size();
    reading.results.push_back(OcrPageResult{std::move(*lines), p, image->page_width_pt, image->page_height_pt,
                                            image->width, image->height, image->deskew_degrees});
  }
  return reading;
}

}  // namespace

std::expected<OcrPageImage, std::string> prepare_ocr_page(const PdfiumInstance& pdfium,
                                                          const PdfiumDocument& document,
                                                          std::uint32_t page_number,
                                                          const OcrOptions& options) {
  auto page = pdfium.load_page(document, page_number - 1);
  if (!page) return std::unexpected(page_error("ページ取得に失敗しました", page_number, page.error()));
  const PageSizePt size = pdfium.page_size_pt(*page);
  OcrPageImage image;
  image.page_number = page_number;
  image.page_width_pt = size.width;
  image.page_height_pt = size.height;
  // A text page that cannot be opened counts as no text.
  auto text = pdfium.page_text_in_rect(*page, {0, size.height, size.width, 0});
  if (text && !is_blank(*text)) return image;

  const OcrImageSize pixels = ocr_image_size(size.width, size.height);
  std::vector<std::uint8_t> bgra;
  {
    auto bitmap = pdfium.render_page_with_matrix(*page, static_cast<int>(pixels.width),
                                                 static_cast<int>(pixels.height));
    if (!bitmap) {
      return std::unexpected(page_error("ページのレンダリングに失敗しました", page_number, bitmap.error()));
    }
    const BitmapPixels rendered = pdfium.bitmap_pixels(*bitmap);
    image.width = static_cast<std::uint32_t>(rendered.width);
    image.height = static_cast<std::uint32_t>(rendered.height);
    bgra = copy_bgra_rows(rendered.bytes, image.width, image.height,
                          static_cast<std::uint32_t>(rendered.stride));
  }
  PreparedPageImage prepared = prepare_page_image(std::move(bgra), image.width, image.height, options);
  image.pixels = std::move(prepared.bgra);
  image.deskew_degrees = prepared.turned_degrees;
  return image;
}

std::expected<std::vector<std::uint8_t>, std::string> run_ocr(std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress,
                                                              const OcrEngineFactory& engines) {
  std::expected<PageReading, std::string> reading;
  std::uint16_t count = 0;
  {
    auto pdfium = load_pdfium_bindings();
    if (!pdfium) return std::unexpected(pdfium.error());
    auto opened = pdfium->open_document_from_bytes({document.begin(), document.end()}, std::nullopt);
    if (!opened) return std::unexpected("PDF読み込みに失敗しました: " + opened.error().message());
    count = pdfium->page_count(*opened);
    if (count == 0) return std::unexpected(std::string("PDFにページがありません。"));
    reading = read_pages(*pdfium, *opened, count, options, progress, engines);
    // The engine is gone; the document and the instance go here.
  }
  if (!reading) return std::unexpected(reading.error());
  if (reading->skipped == count) return std::unexpected(std::string(ALL_HAVE_TEXT_MARKER));
  if (reading->words == 0) return std::unexpected(std::string(kOcrNothingRecognised));
  if (progress) progress(count + 1u, count, reading->skipped);
  return write_ocr_text_layer(document, reading->results,
                              OcrProgressReporter{progress, count, reading->skipped});
}

std::expected<std::vector<std::uint8_t>, std::string> run_ocr(std::span<const std::uint8_t> document,
                                                              const OcrOptions& options,
                                                              const OcrProgressSink& progress) {
  return run_ocr(document, options, progress,
                 [](std::string_view lang) { return create_ocr_engine(lang); });
}

}  // namespace velno
