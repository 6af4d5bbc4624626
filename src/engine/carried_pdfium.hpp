#pragma once
// The PDFium library the program carries inside itself, written to a private
// cache folder and loaded from there when no other library can be used.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/pdfium_instance.hpp"
#include "engine/pdfium_load_error.hpp"

namespace velno {

// The PDFium build the carried copy comes from.
inline constexpr int carried_pdfium_build = 7690;

// PDFIUM_AUTO_CACHE_DIR/pdfium-7690, else tavrin/pdfium-7690 under a folder
// of the user's own: $XDG_CACHE_HOME, else $HOME/.cache, else the user's data
// folder. Never a shared temporary folder: when none of the three is known,
// a cache folder error.
std::expected<std::filesystem::path, PdfiumLoadError> pdfium_cache_dir();

// The same with the data folder asked of `data_folder` (only when the
// variables give no folder); a relative one counts as unknown.
using DataFolderLookup = std::function<std::optional<std::filesystem::path>()>;
std::expected<std::filesystem::path, PdfiumLoadError> pdfium_cache_dir(
    const DataFolderLookup& data_folder);

// The path of the carried copy on disk, written first when it is missing,
// damaged or foreign. The first success is kept for the rest of the process
// and answers every later call without touching the file system.
std::expected<std::string, PdfiumLoadError> ensure_carried_pdfium();

// The same in an explicit folder and without the path cache: creates the
// folder (private to the user), checks the file's size and bytes against the
// carried copy and replaces it (temporary file, then rename) unless both match.
std::expected<std::string, PdfiumLoadError> ensure_carried_pdfium_in(
    const std::filesystem::path& folder);

// Fills the path cache when the carried copy is already on disk, intact and
// in a private folder, so the first load that needs it finds it checked; a
// load that comes meanwhile waits for the check. Writes nothing: a missing or
// damaged copy is left to that load. True when the cache holds a path.
bool check_carried_pdfium();

// ensure_carried_pdfium, then bind_pdfium_library on its path.
std::expected<PdfiumInstance, PdfiumLoadError> load_carried_pdfium();

}  // namespace velno
