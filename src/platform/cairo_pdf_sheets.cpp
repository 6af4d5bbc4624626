/*
 * Streams a PDF through cairo's stream surface. create sets up the surface and its context, with a
 * write call-back into State. Each sheet is then an image_buffer call, the caller's drawing into
 * those pixels, and add_sheet; finish writes the rest. State owns every cairo object and the sink,
 * and keeps the failure flags the call-back reads. Each step checks the sticky cairo status first,
 * so once anything fails every later call returns that error.
 */
#include "platform/cairo_pdf_sheets.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

namespace velno::platform {

// Allocated once in create. Its address is cairo's closure, so it must stay where it is while the
// surface lives.
struct PdfSheetWriter::State {
  Sink sink;
  bool sink_failed = false;
  bool abandoned = false;
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;
  cairo_surface_t* image = nullptr;

  ~State() {
    // Destroying an unfinished surface finishes it: the write call-back refuses that.
    abandoned = true;
    drop_image();
    if (cr != nullptr) cairo_destroy(cr);
    if (pdf != nullptr) cairo_surface_destroy(pdf);
  }

  void drop_image() {
    if (image != nullptr) cairo_surface_destroy(image);
    image = nullptr;
  }

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<State*>(closure);
    // Once a write is refused, every later one is refused too, so the sink never sees bytes after
    // a gap.
    if (self->abandoned || self->sink_failed) return CAIRO_STATUS_WRITE_ERROR;
    try {
      if (self->sink(std::span<const std::uint8_t>(data, length))) return CAIRO_STATUS_SUCCESS;
    } catch (...) {
      // Nothing may cross cairo's C frames.
    }
    // A false return and a thrown exception both end up here.
    self->sink_failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }

  // The document's first error, if any.
  std::expected<void, std::string> status() const {
    cairo_status_t s = cairo_surface_status(pdf);
    if (s == CAIRO_STATUS_SUCCESS && cr != nullptr) s = cairo_status(cr);
    if (s == CAIRO_STATUS_SUCCESS) return {};
    // A write error caused by the sink is reported as the print system's refusal rather than as
    // cairo's text.
    if (sink_failed)
      return std::unexpected(std::string("the print system stopped taking the document"));
    return std::unexpected(std::string("cairo: ") + cairo_status_to_string(s));
  }
};

PdfSheetWriter::PdfSheetWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfSheetWriter::~PdfSheetWriter() = default;

std::expected<std::unique_ptr<PdfSheetWriter>, std::string> PdfSheetWriter::create(Sink sink) {
  auto state = std::make_unique<State>();
  state->sink = std::move(sink);
  // Every sheet sets its own size before anything is drawn on it.
  state->pdf = cairo_pdf_surface_create_for_stream(&State::write, state.get(), 1, 1);
  // On failure the state is destroyed at return, and it marks itself abandoned before the surface
  // goes.
  if (auto ok = state->status(); !ok) return std::unexpected(ok.error());
  state->cr = cairo_create(state->pdf);
  if (auto ok = state->status(); !ok) return std::unexpected(ok.error());
  return std::unique_ptr<PdfSheetWriter>(new PdfSheetWriter(std::move(state)));
}

std::expected<print::ImageBuffer, std::string> PdfSheetWriter::image_buffer(int width, int height) {
  State& s = *state_;
  s.drop_image();
  if (auto ok = s.status(); !ok) return std::unexpected(ok.error());
  // RGB24 keeps 4 bytes per pixel with the top byte unused. Any earlier image not yet added was
  // dropped above.
  s.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_status_t st = cairo_surface_status(s.image); st != CAIRO_STATUS_SUCCESS) {
    s.drop_image();
    return std::unexpected("a page image of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels: " + cairo_status_to_string(st));
  }
  cairo_surface_flush(s.image);
  const int stride = cairo_image_surface_get_stride(s.image);
  std::uint8_t* data = cairo_image_surface_get_data(s.image);
  // The span covers stride times height bytes: width 100 gives stride 400, and with height 50 that
  // is 20000 bytes. It stays valid until the next image_buffer, add_sheet or finish drops the
  // image.
  return print::ImageBuffer{std::span<std::uint8_t>(data, static_cast<std::size_t>(stride) *
                                                              static_cast<std::size_t>(height)),
                            width, height, stride};
}

std::expected<void, std::string> PdfSheetWriter::add_sheet(const print::SheetLayout& layout) {
  State& s = *state_;
  if (s.image == nullptr) return std::unexpected(std::string("a sheet without a page image"));
  if (s.cr == nullptr) return std::unexpected(std::string("a sheet after the document's end"));
  // Tells cairo the caller changed the pixels directly, so it does not reuse stale copies.
  cairo_surface_mark_dirty(s.image);
  const int width = cairo_image_surface_get_width(s.image);
  const int height = cairo_image_surface_get_height(s.image);
  // The size applies to the page now being drawn, so it is set before any drawing.
  cairo_pdf_surface_set_size(s.pdf, layout.width, layout.height);
  cairo_t* cr = s.cr;
  // Save and restore keep this sheet's clip and transform off the next sheet.
  cairo_save(cr);
  cairo_rectangle(cr, layout.printable.x, layout.printable.y, layout.printable.width,
                  layout.printable.height);
  cairo_clip(cr);
  cairo_translate(cr, layout.image.x, layout.image.y);
  cairo_scale(cr, layout.image.width / width, layout.image.height / height);
  cairo_set_source_surface(cr, s.image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_show_page(cr);
  // The sheet has been written out with its image.
  s.drop_image();
  return s.status();
}

std::expected<void, std::string> PdfSheetWriter::finish() {
  State& s = *state_;
  s.drop_image();
  if (auto ok = s.status(); !ok) return ok;
  // Clearing cr also makes later add_sheet calls fail with the end-of-document error.
  cairo_destroy(s.cr);
  s.cr = nullptr;
  cairo_surface_finish(s.pdf);
  return s.status();
}

bool PdfSheetWriter::sink_failed() const { return state_->sink_failed; }

}  // namespace velno::platform
