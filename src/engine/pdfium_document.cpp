// Opening, paging, saving and closing documents.
#include <cstring>
#include <utility>
#include <variant>

#include "engine/pdfium_file_reader.hpp"
#include "engine/pdfium_instance.hpp"

namespace velno {

// What an open document is read from; kept alive, unchanged, until it closes.
struct PdfiumDocument::Source {
  // Holds the copy made by open_document_from_bytes. It stays empty when the caller keeps the
  // bytes or when the document is read through `reader` from a file.
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<PdfiumFileReader> reader;
  // The size of the document opened from memory: about what saving it writes.
  std::size_t size = 0;
};

namespace {

// The password as PDFium takes it: a NUL-terminated text, empty when absent.
// One holding U+0000 cannot be passed.
std::optional<std::string> password_text(const std::optional<std::string>& password) {
  // An absent password becomes the empty string, so PDFium always receives a valid C string.
  if (!password) return std::string();
  // A U+0000 inside would end the C string early, so PDFium would check only the part before it;
  // callers turn nullopt into a wrong-password error.
  if (password->find('\0') != std::string::npos) return std::nullopt;
  return *password;
}

// A writer that collects every block PDFium saves into one buffer.
struct ByteWriter {
  // `record` must be the first member: PDFium passes back only the FPDF_FILEWRITE pointer, and
  // write_block casts it to the whole ByteWriter.
  pdfium::FPDF_FILEWRITE record{1, &ByteWriter::write_block};
  std::vector<std::uint8_t> bytes;

  // Appends blocks in the order PDFium writes them; answering 1 tells PDFium the block was taken.
  static int write_block(pdfium::FPDF_FILEWRITE* self, const void* data, unsigned long size) {
    auto* writer = reinterpret_cast<ByteWriter*>(self);
    const auto* first = static_cast<const std::uint8_t*>(data);
    writer->bytes.insert(writer->bytes.end(), first, first + size);
    return 1;
  }
};
// The cast in write_block relies on a standard-layout type, whose first member shares its address.
static_assert(std::is_standard_layout_v<ByteWriter>);

}  // namespace

// ---- PdfiumDocument ----

PdfiumDocument::PdfiumDocument(const pdfium::PdfiumFunctions* functions,
                               std::unique_ptr<Source> source)
    : functions_(functions), source_(std::move(source)) {}

// Handles are taken with std::exchange so the moved-from document's close() finds null and frees
// nothing twice. form_info_ moves as a pointer, so the FPDF_FORMFILLINFO the form environment was
// made with keeps its address.
PdfiumDocument::PdfiumDocument(PdfiumDocument&& other) noexcept
    : functions_(other.functions_),
      source_(std::move(other.source_)),
      handle_(std::exchange(other.handle_, nullptr)),
      form_info_(std::move(other.form_info_)),
      form_(std::exchange(other.form_, nullptr)),
      fonts_(std::move(other.fonts_)) {}

// close() first frees whatever this document held; then the other's resources are taken over as in
// the move constructor.
PdfiumDocument& PdfiumDocument::operator=(PdfiumDocument&& other) noexcept {
  if (this != &other) {
    close();
    functions_ = other.functions_;
    source_ = std::move(other.source_);
    handle_ = std::exchange(other.handle_, nullptr);
    form_info_ = std::move(other.form_info_);
    form_ = std::exchange(other.form_, nullptr);
    fonts_ = std::move(other.fonts_);
  }
  return *this;
}

PdfiumDocument::~PdfiumDocument() { close(); }

// The form environment is exited before the document it was made for is closed. The source goes
// last because PDFium reads the bytes or the file reader while the handle is open. A second call
// finds everything null or empty and does nothing.
void PdfiumDocument::close() noexcept {
  if (form_ != nullptr) functions_->FPDFDOC_ExitFormFillEnvironment(std::exchange(form_, nullptr));
  if (handle_ != nullptr) functions_->FPDF_CloseDocument(std::exchange(handle_, nullptr));
  for (pdfium::Font* font : fonts_) functions_->FPDFFont_Close(font);
  fonts_.clear();
  form_info_.reset();
  source_.reset();
}

// ---- PdfiumPage ----

PdfiumPage::PdfiumPage(const pdfium::PdfiumFunctions* functions, pdfium::Page* handle,
                       std::uint32_t index, pdfium::FormHandle* form)
    : functions_(functions), handle_(handle), index_(index), form_(form) {}

// form_ is copied, not exchanged, because the page only borrows the document's form handle and
// never frees it.
PdfiumPage::PdfiumPage(PdfiumPage&& other) noexcept
    : functions_(other.functions_),
      handle_(std::exchange(other.handle_, nullptr)),
      index_(other.index_),
      form_(other.form_) {}

PdfiumPage& PdfiumPage::operator=(PdfiumPage&& other) noexcept {
  if (this != &other) {
    close();
    functions_ = other.functions_;
    handle_ = std::exchange(other.handle_, nullptr);
    index_ = other.index_;
    form_ = other.form_;
  }
  return *this;
}

PdfiumPage::~PdfiumPage() { close(); }

// Returns at once for a moved-from or already closed page, so the destructor after close_page does
// nothing.
void PdfiumPage::close() noexcept {
  if (handle_ == nullptr) return;
  functions_->FPDF_ClosePage(std::exchange(handle_, nullptr));
}

// ---- opening ----

PdfiumResult<PdfiumDocument> PdfiumInstance::finish_open(PdfiumDocument document,
                                                         bool with_form) const {
  // A null handle means loading failed. The document is dropped here with its source, and the
  // error carries PDFium's last-error code, such as 4 for a wrong password.
  if (document.handle_ == nullptr) {
    return std::unexpected(PdfiumError::from_last_error(functions_->FPDF_GetLastError()));
  }
  if (with_form) {
    // The info block lives on the heap and is kept with the document while the form handle exists,
    // because PDFium holds on to it.
    auto info = std::make_unique<pdfium::FPDF_FORMFILLINFO>();
    info->version = 2;
    pdfium::FormHandle* form = functions_->FPDFDOC_InitFormFillEnvironment(document.handle_, info.get());
    if (form != nullptr) {
      // FPDF_GetFormType answers 0 for a document without a form, so the environment is exited at
      // once and info is freed on leaving this block. If initialising fails, the document also
      // opens without a form.
      if (functions_->FPDF_GetFormType(document.handle_) == 0) {
        functions_->FPDFDOC_ExitFormFillEnvironment(form);
      } else {
        document.form_ = form;
        document.form_info_ = std::move(info);
      }
    }
  }
  return document;
}

PdfiumResult<PdfiumDocument> PdfiumInstance::open_document_from_bytes(
    std::vector<std::uint8_t> bytes, const std::optional<std::string>& password) const {
  auto source = std::make_unique<PdfiumDocument::Source>();
  source->bytes = std::move(bytes);
  // The span points into the vector's heap storage, which stays in place when `source` is moved
  // into the document, so PDFium reads the copy the document owns.
  const std::span<const std::uint8_t> held = source->bytes;
  return open_from_memory(held, std::move(source), password);
}

PdfiumResult<PdfiumDocument> PdfiumInstance::open_document_from_memory(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) const {
  // An empty Source records only the size; the bytes remain the caller's.
  return open_from_memory(bytes, std::make_unique<PdfiumDocument::Source>(), password);
}

PdfiumResult<PdfiumDocument> PdfiumInstance::open_from_memory(
    std::span<const std::uint8_t> bytes, std::unique_ptr<PdfiumDocument::Source> source,
    const std::optional<std::string>& password) const {
  // The password is checked before anything reaches PDFium; one holding U+0000 fails as code 4
  // with no load attempted.
  const auto pass = password_text(password);
  if (!pass) return std::unexpected(PdfiumError::from_last_error(PdfiumError::password));
  // Used by save_document to size its buffer; a file-backed document leaves it at 0.
  source->size = bytes.size();
  PdfiumDocument document(functions_.get(), std::move(source));
  document.handle_ = functions_->FPDF_LoadMemDocument64(bytes.data(), bytes.size(), pass->c_str());
  return finish_open(std::move(document), true);
}

PdfiumResult<PdfiumDocument> PdfiumInstance::open_document_from_file(
    const std::filesystem::path& path, const std::optional<std::string>& password) const {
  auto reader = PdfiumFileReader::open(path);
  // A file that cannot be opened is reported before the password is looked at, with the system's
  // reason and error number.
  if (!reader) return std::unexpected(PdfiumError::file_error(reader.error().reason, reader.error().number));
  const auto pass = password_text(password);
  if (!pass) return std::unexpected(PdfiumError::from_last_error(PdfiumError::password));
  auto source = std::make_unique<PdfiumDocument::Source>();
  source->reader = std::move(*reader);
  PdfiumDocument document(functions_.get(), std::move(source));
  // The reader is reached through the document's own heap-held source, so the access record and
  // its m_Param pointer stay valid while PDFium reads through them.
  document.handle_ =
      functions_->FPDF_LoadCustomDocument(document.source_->reader->access(), pass->c_str());
  return finish_open(std::move(document), true);
}

// ---- pages ----

std::uint16_t PdfiumInstance::page_count(const PdfiumDocument& document) const {
  const std::uint32_t count = pages_in_file(document);
  // For example, a file of 70000 pages answers 65535.
  return count > kMaxPageCount ? kMaxPageCount : static_cast<std::uint16_t>(count);
}

std::uint32_t PdfiumInstance::pages_in_file(const PdfiumDocument& document) const {
  const int count = functions_->FPDF_GetPageCount(document.handle_);
  // A negative answer from FPDF_GetPageCount becomes 0, the same as an empty document.
  return count <= 0 ? 0 : static_cast<std::uint32_t>(count);
}

PdfiumResult<PdfiumPage> PdfiumInstance::load_page(const PdfiumDocument& document,
                                                   std::uint32_t index) const {
  const std::uint16_t count = page_count(document);
  // Because count never exceeds 65535, the cast to int below cannot overflow. Index 5 of a 5-page
  // document fails with "5 of 5".
  if (index >= count) {
    return std::unexpected(PdfiumError::page_index(std::to_string(index) + " of " +
                                                   std::to_string(count)));
  }
  pdfium::Page* page = functions_->FPDF_LoadPage(document.handle_, static_cast<int>(index));
  if (page == nullptr) {
    return std::unexpected(PdfiumError::from_last_error(functions_->FPDF_GetLastError()));
  }
  // The page borrows the document's form handle, which is null when there is no form.
  return PdfiumPage(functions_.get(), page, index, document.form_);
}

PageSizePt PdfiumInstance::page_size_pt(const PdfiumPage& page) const {
  return {functions_->FPDF_GetPageWidthF(page.handle_), functions_->FPDF_GetPageHeightF(page.handle_)};
}

int PdfiumInstance::page_rotation(const PdfiumPage& page) const {
  return functions_->FPDFPage_GetRotation(page.handle_);
}

PdfRect PdfiumInstance::page_box(const PdfiumPage& page) const {
  pdfium::FS_RECTF box{};
  // When PDFium gives no bounding box, the full page size stands in with its origin at the bottom
  // left: a 595 × 842 page gives left 0, top 842, right 595, bottom 0.
  if (!functions_->FPDF_GetPageBoundingBox(page.handle_, &box)) {
    const PageSizePt size = page_size_pt(page);
    return {0, size.height, size.width, 0};
  }
  return {box.left, box.top, box.right, box.bottom};
}

void PdfiumInstance::set_page_rotation(PdfiumPage& page, int quarter_turns) const {
  functions_->FPDFPage_SetRotation(page.handle_, quarter_turns);
}

// ---- saving ----

PdfiumResult<std::vector<std::uint8_t>> PdfiumInstance::save_document(
    const PdfiumDocument& document) const {
  // With the reserve below, a document of 1,600,000 bytes opened from memory reserves 1,700,000;
  // one read from a file has size 0 and reserves nothing extra.
  ByteWriter writer;
  // Room for about the document as it was, so that a large one is not copied
  // over and over as the buffer grows (reserved, not touched).
  if (document.source_) writer.bytes.reserve(document.source_->size + document.source_->size / 16);
  // On failure only the call's name is reported, and the bytes written so far are dropped with the
  // writer.
  if (!functions_->FPDF_SaveAsCopy(document.handle_, &writer.record, 0)) {
    return std::unexpected(PdfiumError::failed("FPDF_SaveAsCopy"));
  }
  return std::move(writer.bytes);
}

// ---- release ----

void PdfiumInstance::close_page(PdfiumPage&& page) const { page.close(); }

}  // namespace velno
