/*
 * Each call loads PDFium and opens the job's document, and both are released when the call
 * returns. page_count only counts the pages. render_page reads the page's size, rotation, box and,
 * when asked, whether it has text. It hands these facts to the caller's choice and draws into the
 * buffer that comes back. edit_document passes the work to run_document_operation with this
 * object's page-count callback and stack size. Every failure is returned with the stage at which
 * it happened.
 */
#include "render_helper/in_process_helper_jobs.hpp"

#include <algorithm>
#include <utility>

#include "base/blank_text.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {
namespace {

using Stage = HelperJobError::Stage;

// Builds the error result used by every step, so that each failure names its stage.
std::unexpected<HelperJobError> failed(Stage stage, Message message) {
  return std::unexpected(HelperJobError{stage, std::move(message)});
}

// Declared in release order reversed: the document closes before the instance.
struct OpenDocument {
  PdfiumInstance pdfium;
  PdfiumDocument document;
};

HelperJobResult<OpenDocument> open_document(const JobDocument& job) {
  auto pdfium = load_pdfium_bindings();
  // A failed load is reported at Stage::load, and a failed open at Stage::open, each with its own
  // reason.
  if (!pdfium) return failed(Stage::load, std::move(pdfium.error()));
  auto document = pdfium->open_document_from_memory(job.bytes(), job.password);
  if (!document) return failed(Stage::open, document.error().reason());
  return OpenDocument{std::move(*pdfium), std::move(*document)};
}

// Text anywhere on the page as shown (its box, whatever its rotation); a
// text page that cannot be opened counts as none.
bool page_has_text(const PdfiumInstance& pdfium, const PdfiumPage& page, const PdfRect& box) {
  auto text = pdfium.page_text_in_rect(page, box);
  return text && !is_blank(*text);
}

}  // namespace

HelperJobResult<std::uint16_t> InProcessHelperJobs::page_count(const JobDocument& document) {
  auto open = open_document(document);
  if (!open) return std::unexpected(std::move(open.error()));
  // The count is read while `open` still holds the instance and the document; both are released
  // when it goes out of scope.
  return open->pdfium.page_count(open->document);
}

HelperJobResult<RenderedPage> InProcessHelperJobs::render_page(const JobDocument& document, std::uint32_t index,
                                                               RenderMode mode, bool find_text,
                                                               const RenderChoice& choose) {
  auto open = open_document(document);
  if (!open) return std::unexpected(std::move(open.error()));
  const PdfiumInstance& pdfium = open->pdfium;
  auto page = pdfium.load_page(open->document, index);
  if (!page) return failed(Stage::page, page.error().reason());
  RenderedPage rendered;
  rendered.facts.size = pdfium.page_size_pt(*page);
  // Any rotation outside 0..3 is pinned to the nearer end: -1 becomes 0 and 5 becomes 3.
  rendered.facts.quarter_turns = static_cast<std::uint8_t>(std::clamp(pdfium.page_rotation(*page), 0, 3));
  rendered.facts.box = pdfium.page_box(*page);
  // has_text is only looked up when find_text is set; otherwise it keeps its default.
  if (find_text) rendered.facts.has_text = page_has_text(pdfium, *page, rendered.facts.box);
  // An error from the choice ends the job with that error. An empty target means only the facts
  // were wanted, so the page comes back without being drawn.
  auto target = choose(rendered.facts);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!*target) return rendered;

  const RenderTarget& to = **target;
  // PDFium takes the sizes and the row length as int.
  if (to.buffer == nullptr || to.stride > INT32_MAX || to.height > INT32_MAX) {
    return failed(Stage::render,
                  Message::unexpected("a page image of " + pixel_size_text(to.width, to.height) + " is too large"));
  }
  const std::span<std::uint8_t> pixels = to.buffer->bytes();
  const auto width = static_cast<int>(to.width);
  const auto height = static_cast<int>(to.height);
  const auto stride = static_cast<int>(to.stride);
  // Pages with forms use render_page_into; every other mode uses the matrix variant.
  auto bitmap = mode == RenderMode::with_forms
                    ? pdfium.render_page_into(*page, width, height, pixels, stride)
                    : pdfium.render_page_with_matrix_into(*page, width, height, pixels, stride);
  if (!bitmap) return failed(Stage::render, bitmap.error().reason());
  // drawn is set only after PDFium has filled the buffer.
  rendered.drawn = true;
  return rendered;
}

HelperJobResult<EditedDocument> InProcessHelperJobs::edit_document(const JobDocument& document,
                                                                   const DocumentOperation& operation,
                                                                   const PagesDone& done) {
  // Any error from the operation, including a thread that cannot start, is reported at
  // Stage::done.
  auto edited = run_document_operation(document, operation, OperationSteps{counted_, done}, operation_stack_);
  if (!edited) return failed(Stage::done, std::move(edited.error()));
  return std::move(*edited);
}

}  // namespace velno
