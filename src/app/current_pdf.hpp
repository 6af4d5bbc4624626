#pragma once
// The current document, copied out of DocumentState for an editing command:
// the edited bytes when held, else the file read from disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/handler_context.hpp"

namespace velno {

struct CurrentPdf {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> name;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> password;  // as cached, untrimmed
  bool password_required = false;
  std::uint64_t edits = 0;  // DocumentState::edits when copied
};

// The document as held, protected bytes left protected; none without a
// document, or when its file cannot be read. The lock is held only while the
// fields are copied, not while the file is read.
std::optional<CurrentPdf> read_current_pdf(DocumentState& state);

// read_current_pdf; when there is no copy, the main page alerts ui.open_pdf_first.
std::optional<CurrentPdf> copy_current_pdf(HandlerContext& ctx);

// copy_current_pdf, then, when the document needs a password, its protection
// removed with the cached password (the empty one when none is cached). A
// failed decryption is alerted in the main page and gives no copy.
std::optional<CurrentPdf> load_current_pdf_bytes(HandlerContext& ctx);

// Where a save dialog for the current document starts: the folder of its
// file (made absolute when the path is relative), else the process's current
// folder, else ".".
std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& document_path);

}  // namespace velno
