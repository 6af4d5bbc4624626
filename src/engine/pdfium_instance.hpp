#pragma once
// A loaded, bound and initialised PDFium library, and every document
// operation the program performs with it.
//
// At most one instance exists in the process at a time: initialising takes a
// process-wide lock (a binary semaphore, so an instance may be moved to a
// worker thread and released there) that the instance keeps until it is
// destroyed. The lock is not re-entrant: a thread holding an instance that
// asks for another waits for ever. Nothing is cached between uses; each use
// calls load_pdfium_bindings and releases the instance at its end.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/message.hpp"
#include "engine/pdfium_error.hpp"
#include "engine/pdfium_load_error.hpp"
#include "engine/pdfium_objects.hpp"
#include "platform/dynamic_library.hpp"

namespace velno {

// Page numbers pass through PDFium's interface as 16-bit values: the most
// pages of a document that can be shown and edited.
inline constexpr std::uint16_t kMaxPageCount = 65535;

class PdfiumInstance {
 public:
  PdfiumInstance(PdfiumInstance&& other) noexcept;
  PdfiumInstance& operator=(PdfiumInstance&& other) noexcept;
  // FPDF_DestroyLibrary, then the process-wide lock is released, then the
  // library is unloaded.
  ~PdfiumInstance();

  // The file the library was loaded from, as given to the loader.
  const std::string& library_path() const { return path_; }

  // Opening. An absent password is passed as the empty string; a password
  // holding U+0000 cannot be passed and fails as a wrong password (code 4).
  PdfiumResult<PdfiumDocument> open_document_from_bytes(
      std::vector<std::uint8_t> bytes, const std::optional<std::string>& password) const;
  PdfiumResult<PdfiumDocument> open_document_from_file(
      const std::filesystem::path& path, const std::optional<std::string>& password) const;
  // The same as open_document_from_bytes without a copy: the caller keeps
  // `bytes` alive and unchanged until the document is closed.
  PdfiumResult<PdfiumDocument> open_document_from_memory(
      std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) const;

  // Pages. The count saturates at kMaxPageCount; indices are 0-based.
  std::uint16_t page_count(const PdfiumDocument& document) const;
  // The pages the file has, also beyond kMaxPageCount (whose pages past it
  // cannot be loaded).
  std::uint32_t pages_in_file(const PdfiumDocument& document) const;
  PdfiumResult<PdfiumPage> load_page(const PdfiumDocument& document, std::uint32_t index) const;
  PageSizePt page_size_pt(const PdfiumPage& page) const;
  // Quarter turns clockwise, 0..3 (PDFium answers -1 when it cannot tell).
  int page_rotation(const PdfiumPage& page) const;
  // The box the page is shown and drawn from (its crop box inside its media
  // box), in the page's own space, before its rotation.
  PdfRect page_box(const PdfiumPage& page) const;
  void set_page_rotation(PdfiumPage& page, int quarter_turns) const;

  // Rendering into a BGRA bitmap of exactly width × height over pixels the
  // caller owns (rows `stride` bytes apart, at least stride × height bytes),
  // which stay readable after the bitmap and the instance are released;
  // opaque white where the page leaves it empty. render_page_into also draws
  // the interactive form fields when the document has a form;
  // render_page_with_matrix_into draws them only as far as their appearance
  // streams do.
  PdfiumResult<PdfiumBitmap> render_page_into(const PdfiumPage& page, int width, int height,
                                              std::span<std::uint8_t> pixels, int stride) const;
  PdfiumResult<PdfiumBitmap> render_page_with_matrix_into(const PdfiumPage& page, int width, int height,
                                                          std::span<std::uint8_t> pixels, int stride) const;

  // Saving.
  PdfiumResult<std::vector<std::uint8_t>> save_document(const PdfiumDocument& document) const;

  // Text (UTF-8 in and out).
  PdfiumResult<std::string> page_text_in_rect(const PdfiumPage& page, PdfRect rect) const;
  PdfiumResult<PdfiumFont> load_standard_font(PdfiumDocument& document,
                                              const std::string& name) const;
  // The advance of one glyph at `size` points (for a standard font, the
  // glyph of a character code).
  PdfiumResult<float> glyph_width(PdfiumFont font, std::uint32_t glyph, float size) const;
  // How far the font reaches above its baseline and below it (both
  // positive), at `size` points.
  PdfiumResult<std::pair<float, float>> font_ascent_descent(PdfiumFont font, float size) const;

  // Explicit release; going out of scope does the same.
  void close_page(PdfiumPage&& page) const;

 private:
  friend std::expected<PdfiumInstance, PdfiumLoadError> bind_pdfium_library(
      const std::string& path);
  PdfiumInstance(std::string path, DynamicLibrary library,
                 std::unique_ptr<pdfium::PdfiumFunctions> functions);
  void release() noexcept;
  PdfiumResult<PdfiumDocument> finish_open(PdfiumDocument document, bool with_form) const;
  PdfiumResult<PdfiumDocument> open_from_memory(std::span<const std::uint8_t> bytes,
                                                std::unique_ptr<PdfiumDocument::Source> source,
                                                const std::optional<std::string>& password) const;
  PdfiumResult<PdfiumBitmap> create_white_bitmap(int width, int height, std::uint8_t* pixels, int stride) const;
  void draw_page(const PdfiumPage& page, const PdfiumBitmap& bitmap, int width, int height) const;
  void draw_page_with_matrix(const PdfiumPage& page, const PdfiumBitmap& bitmap, int width, int height) const;

  std::string path_;
  DynamicLibrary library_;
  std::unique_ptr<pdfium::PdfiumFunctions> functions_;
  bool initialised_ = false;
};

// Loads one library file, resolves every entry point by name and initialises
// the library (waiting for the process-wide lock). A missing entry point
// unloads the library again.
std::expected<PdfiumInstance, PdfiumLoadError> bind_pdfium_library(const std::string& path);

// The whole search: VELNO_PDFIUM_DLL, libpdfium.so beside the executable, the
// newest pdfium/<version>/libpdfium.so beside it, the loader's search path,
// then the carried copy. On failure the message lists every path tried.
std::expected<PdfiumInstance, Message> load_pdfium_bindings();

}  // namespace velno
