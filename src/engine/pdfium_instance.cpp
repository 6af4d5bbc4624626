/*
 * Loads a PDFium shared library and keeps it initialised for as long as one PdfiumInstance owns
 * it. bind_pdfium_library resolves the entry points into a PdfiumFunctions table, takes the
 * process-wide lock and calls FPDF_InitLibrary; release() undoes this in reverse order for both
 * the destructor and move assignment. load_pdfium_bindings tries the candidate paths, then the
 * bare library name, then the carried copy, and stops at the first that binds.
 */
#include "engine/pdfium_instance.hpp"

#include <semaphore>
#include <utility>

#include "engine/carried_pdfium.hpp"
#include "engine/pdfium_search.hpp"

namespace velno {
namespace {

// The process-wide PDFium lock: one initialised library at a time. A
// semaphore rather than a mutex, so the thread that releases an instance
// need not be the one that created it.
std::binary_semaphore& pdfium_lock() {
  // Starts at 1, so the first acquire passes and each later one waits until the holder releases.
  static std::binary_semaphore lock{1};
  return lock;
}

}  // namespace

PdfiumInstance::PdfiumInstance(std::string path, DynamicLibrary library,
                               std::unique_ptr<pdfium::PdfiumFunctions> functions)
    : path_(std::move(path)), library_(std::move(library)), functions_(std::move(functions)) {}

// initialised_ is exchanged to false so that only the new owner releases the lock.
PdfiumInstance::PdfiumInstance(PdfiumInstance&& other) noexcept
    : path_(std::move(other.path_)),
      library_(std::move(other.library_)),
      functions_(std::move(other.functions_)),
      initialised_(std::exchange(other.initialised_, false)) {}

PdfiumInstance& PdfiumInstance::operator=(PdfiumInstance&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    library_ = std::move(other.library_);
    functions_ = std::move(other.functions_);
    initialised_ = std::exchange(other.initialised_, false);
  }
  return *this;
}

PdfiumInstance::~PdfiumInstance() { release(); }

// initialised_ is true only while this instance holds the lock, so each acquire is matched by
// exactly one release.
void PdfiumInstance::release() noexcept {
  if (initialised_) {
    functions_->FPDF_DestroyLibrary();
    initialised_ = false;
    pdfium_lock().release();
  }
  functions_.reset();
  library_.close();
}

std::expected<PdfiumInstance, PdfiumLoadError> bind_pdfium_library(const std::string& path) {
  auto library = DynamicLibrary::open(path);
  if (!library) return std::unexpected(PdfiumLoadError{PdfiumLoadError::Kind::bind, path, library.error()});

  auto functions = std::make_unique<pdfium::PdfiumFunctions>();
// Expanded once per entry point that VELNO_PDFIUM_FUNCTIONS lists: it looks the name up, casts the
// result to the declared pointer type and stops at the first missing name.
#define VELNO_PDFIUM_RESOLVE(name, result, params)                                          \
  functions->name = reinterpret_cast<result(*) params>(library->symbol(#name));             \
  if (functions->name == nullptr)                                                           \
    return std::unexpected(                                                                 \
        PdfiumLoadError{PdfiumLoadError::Kind::bind, path, "missing entry point " #name});
  {
    using namespace pdfium;
    VELNO_PDFIUM_FUNCTIONS(VELNO_PDFIUM_RESOLVE)
  }
#undef VELNO_PDFIUM_RESOLVE

  PdfiumInstance instance(path, std::move(*library), std::move(functions));
  // The lock is taken only after every entry point has resolved, so a failed bind never waits.
  pdfium_lock().acquire();
  instance.initialised_ = true;
  instance.functions_->FPDF_InitLibrary();
  return instance;
}

std::expected<PdfiumInstance, Message> load_pdfium_bindings() {
  std::vector<TriedPdfium> collected;
  for (const std::string& candidate : pdfium_candidates(current_pdfium_search_inputs())) {
    auto instance = bind_pdfium_library(candidate);
    if (instance) return std::move(*instance);
    // Only candidate failures are listed; a failure of the bare-name attempt is not recorded.
    collected.push_back(TriedPdfium{candidate, instance.error().second});
  }
  if (auto by_name = bind_pdfium_library(std::string(pdfium_library_name))) {
    return std::move(*by_name);
  }
  auto carried = load_carried_pdfium();
  if (carried) return std::move(*carried);
  return std::unexpected(pdfium_failure_message(carried.error(), collected));
}

}  // namespace velno
