// Rendering pages into bitmaps.
#include <utility>

#include "engine/pdfium_instance.hpp"

namespace velno {

namespace {

// Alpha and every colour channel at full, so any pixel the page leaves undrawn reads as opaque
// white.
constexpr pdfium::FPDF_DWORD opaque_white = 0xFFFFFFFF;

// Pixels the caller owns that hold width × height BGRA pixels, rows `stride` bytes apart.
bool fits(int width, int height, std::span<std::uint8_t> pixels, int stride) {
  // Example: width 100 needs a stride of at least 400 bytes, and a 40,000-byte span with stride
  // 400 holds at most 100 rows, so height 101 is refused.
  return width > 0 && height > 0 && stride / 4 >= width &&
         pixels.size() / static_cast<std::size_t>(stride) >= static_cast<std::size_t>(height);
}

}  // namespace

PdfiumResult<PdfiumBitmap> PdfiumInstance::create_white_bitmap(int width, int height, std::uint8_t* pixels,
                                                               int stride) const {
  // The bitmap wraps the caller's pixels rather than allocating; both callers run fits on them
  // before reaching this call.
  pdfium::Bitmap* handle =
      functions_->FPDFBitmap_CreateEx(width, height, pdfium::FPDFBitmap_BGRA, pixels, stride);
  if (handle == nullptr) return std::unexpected(PdfiumError::failed("FPDFBitmap_CreateEx"));
  PdfiumBitmap bitmap(functions_.get(), handle);
  // The white fill clears whatever the caller's buffer held before, so the page is drawn on white.
  functions_->FPDFBitmap_FillRect(handle, 0, 0, width, height, opaque_white);
  return bitmap;
}

void PdfiumInstance::draw_page(const PdfiumPage& page, const PdfiumBitmap& bitmap, int width,
                               int height) const {
  pdfium::Bitmap* handle = bitmap.handle_;
  // Page content and annotations are drawn at origin 0,0, unrotated, stretched to width × height.
  functions_->FPDF_RenderPageBitmap(handle, page.handle_, 0, 0, width, height, 0,
                                    pdfium::FPDF_ANNOT);
  // Only a page from a document with an interactive form carries a form handle; its fields are
  // then drawn over the rendered page.
  if (page.form_ != nullptr) {
    functions_->FPDF_FFLDraw(page.form_, handle, page.handle_, 0, 0, width, height, 0,
                             pdfium::FPDF_ANNOT);
  }
}

PdfiumResult<PdfiumBitmap> PdfiumInstance::render_page_into(const PdfiumPage& page, int width,
                                                            int height, std::span<std::uint8_t> pixels,
                                                            int stride) const {
  // Refused before any PDFium call and reported under the same name as a failed bitmap creation.
  if (!fits(width, height, pixels, stride)) return std::unexpected(PdfiumError::failed("FPDFBitmap_CreateEx"));
  auto bitmap = create_white_bitmap(width, height, pixels.data(), stride);
  if (bitmap) draw_page(page, *bitmap, width, height);
  return bitmap;
}

void PdfiumInstance::draw_page_with_matrix(const PdfiumPage& page, const PdfiumBitmap& bitmap, int width,
                                           int height) const {
  const PageSizePt size = page_size_pt(page);
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  // Scales points to pixels: a 612 × 792 pt page drawn into a 1224 × 1584 bitmap gives 2 on both
  // axes. Unlike draw_page, no form-field pass follows.
  const pdfium::FS_MATRIX matrix{w / size.width, 0, 0, h / size.height, 0, 0};
  const pdfium::FS_RECTF clip{0, 0, w, h};
  functions_->FPDF_RenderPageBitmapWithMatrix(bitmap.handle_, page.handle_, &matrix, &clip,
                                              pdfium::FPDF_ANNOT);
}

PdfiumResult<PdfiumBitmap> PdfiumInstance::render_page_with_matrix_into(const PdfiumPage& page, int width,
                                                                        int height,
                                                                        std::span<std::uint8_t> pixels,
                                                                        int stride) const {
  if (!fits(width, height, pixels, stride)) return std::unexpected(PdfiumError::failed("FPDFBitmap_CreateEx"));
  auto bitmap = create_white_bitmap(width, height, pixels.data(), stride);
  if (bitmap) draw_page_with_matrix(page, *bitmap, width, height);
  return bitmap;
}

}  // namespace velno
