#pragma once
// What a PdfiumInstance hands out: documents, pages, bitmaps, fonts and text
// objects. Each owner releases its PDFium handle when it goes out of scope;
// release innermost first (bitmaps and objects, pages, documents, then the
// instance). All of them are used on the thread that holds the instance.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/page_values.hpp"
#include "engine/pdfium_c_interface.hpp"

namespace velno {

class PdfiumInstance;

// A font loaded into a document; the document closes it.
struct PdfiumFont {
  pdfium::Font* handle = nullptr;
};

// An open document: its handle, its form-fill environment when it has an
// interactive form, its source (kept alive and unchanged while it is open)
// and the fonts loaded into it.
class PdfiumDocument {
 public:
  PdfiumDocument(PdfiumDocument&& other) noexcept;
  PdfiumDocument& operator=(PdfiumDocument&& other) noexcept;
  ~PdfiumDocument();

  bool has_form() const { return form_ != nullptr; }

 private:
  friend class PdfiumInstance;
  struct Source;
  PdfiumDocument(const pdfium::PdfiumFunctions* functions, std::unique_ptr<Source> source);
  void close() noexcept;

  const pdfium::PdfiumFunctions* functions_ = nullptr;
  std::unique_ptr<Source> source_;
  pdfium::Document* handle_ = nullptr;
  std::unique_ptr<pdfium::FPDF_FORMFILLINFO> form_info_;
  pdfium::FormHandle* form_ = nullptr;
  std::vector<pdfium::Font*> fonts_;
};

// A loaded page.
class PdfiumPage {
 public:
  PdfiumPage(PdfiumPage&& other) noexcept;
  PdfiumPage& operator=(PdfiumPage&& other) noexcept;
  ~PdfiumPage();

  std::uint32_t index() const { return index_; }

 private:
  friend class PdfiumInstance;
  PdfiumPage(const pdfium::PdfiumFunctions* functions, pdfium::Page* handle,
             std::uint32_t index, pdfium::FormHandle* form);
  void close() noexcept;

  const pdfium::PdfiumFunctions* functions_ = nullptr;
  pdfium::Page* handle_ = nullptr;
  std::uint32_t index_ = 0;
  pdfium::FormHandle* form_ = nullptr;
};

// A PDFium handle released with `Destroy` (a member of PdfiumFunctions) by its owner.
template <class Handle, auto Destroy>
class OwnedPdfiumHandle {
 public:
  OwnedPdfiumHandle(OwnedPdfiumHandle&& other) noexcept
      : functions_(other.functions_), handle_(other.handle_) {
    other.handle_ = nullptr;
  }
  OwnedPdfiumHandle& operator=(OwnedPdfiumHandle&& other) noexcept {
    if (this != &other) {
      destroy();
      functions_ = other.functions_;
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  ~OwnedPdfiumHandle() { destroy(); }

 protected:
  OwnedPdfiumHandle(const pdfium::PdfiumFunctions* functions, Handle* handle)
      : functions_(functions), handle_(handle) {}
  void destroy() noexcept {
    if (handle_ != nullptr) (functions_->*Destroy)(handle_);
    handle_ = nullptr;
  }

  const pdfium::PdfiumFunctions* functions_ = nullptr;
  Handle* handle_ = nullptr;
};

// A BGRA bitmap whose pixels PDFium allocated.
class PdfiumBitmap
    : private OwnedPdfiumHandle<pdfium::Bitmap, &pdfium::PdfiumFunctions::FPDFBitmap_Destroy> {
 private:
  friend class PdfiumInstance;
  using OwnedPdfiumHandle::OwnedPdfiumHandle;
};

}  // namespace velno
