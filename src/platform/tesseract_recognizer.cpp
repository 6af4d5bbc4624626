/*
 * Finds the Tesseract data folder and checks for its language files. Loads the separate Tesseract
 * module once per process and hands each request for a recogniser to the entry function found in
 * it.
 */
#include "platform/tesseract_recognizer.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/known_folders.hpp"

namespace velno::platform {
namespace {

constexpr const char* kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";

using CreateRecognizer = TesseractRecognizerResult (*)(const std::filesystem::path&, std::string_view);

// The module's entry, loaded once and kept for the life of the process (the
// recognisers it makes run its code); the error says what was tried.
std::expected<CreateRecognizer, std::string> load_module() {
  static std::once_flag once;
  // Starts as an error with an empty message. The call_once body always replaces it, either with
  // the entry or with a message listing each attempt.
  static std::expected<CreateRecognizer, std::string> entry = std::unexpected(std::string());
  std::call_once(once, [] {
    // When the program folder is unknown, the search falls back to the current folder and its
    // parent.
    const std::filesystem::path folder = program_folder().value_or(".");
    std::error_code error;
    std::string tried;
    for (const std::filesystem::path& candidate :
         {folder / kTesseractModuleName, folder.parent_path() / kTesseractModuleName}) {
      // Candidates that are not regular files are skipped silently and add nothing to the message.
      if (!std::filesystem::is_regular_file(candidate, error)) continue;
      // RTLD_NOW resolves every symbol now, so a missing library fails here rather than at the
      // first recognition. RTLD_LOCAL keeps Tesseract's symbols out of the global namespace.
      void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) {
        const char* why = ::dlerror();
        tried += (tried.empty() ? "" : "; ") + std::string(why != nullptr ? why : candidate.string());
        continue;
      }
      // On success the module is left open: the returned function, and every recogniser it makes,
      // run its code.
      if (void* symbol = ::dlsym(module, "velno_create_tesseract_recognizer")) {
        entry = reinterpret_cast<CreateRecognizer>(symbol);
        return;
      }
      tried += (tried.empty() ? "" : "; ") + candidate.string() + " has no recogniser";
      ::dlclose(module);
    }
    entry = std::unexpected("cannot load " + std::string(kTesseractModuleName) + " beside " + folder.string() +
                            (tried.empty() ? "" : ": " + tried));
  });
  // A failure is remembered as well: later calls get the same error without trying again.
  return entry;
}

}  // namespace

std::filesystem::path tessdata_folder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  // An empty variable counts as unset.
  if (prefix != nullptr && *prefix != '\0') return prefix;
  return kSystemTessdata;
}

bool tesseract_language_installed(const std::filesystem::path& folder, std::string_view code) {
  std::error_code ec;
  // For folder /x and code eng this checks /x/eng.traineddata. Errors, such as a missing folder,
  // read as not installed.
  return std::filesystem::is_regular_file(folder / (std::string(code) + ".traineddata"), ec);
}

TesseractRecognizerResult create_tesseract_recognizer(const std::filesystem::path& folder, std::string_view code) {
  const auto create = load_module();
  if (!create) return std::unexpected(create.error());
  return (*create)(folder, code);
}

}  // namespace velno::platform
