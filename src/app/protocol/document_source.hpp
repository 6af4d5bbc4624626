#pragma once
// Where the current document is read from, copied out of the shared state so
// that no lock is held while PDFium reads it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/document_state.hpp"
#include "app/protocol/page_helpers.hpp"
#include "app/protocol/sealed_document.hpp"
#include "base/http_message.hpp"

namespace velno {

struct DocumentSource {
  // The edited bytes whenever the state holds them, else the file path.
  std::variant<std::vector<std::uint8_t>, std::filesystem::path> source;
  bool password_required = false;
  std::optional<std::string> password;  // exactly as stored, untrimmed
  std::uint64_t edits = 0;              // DocumentState::edits when copied
};

inline constexpr std::string_view kNoPdfLoaded = "No PDF loaded";

// The source, or the finished answer: 404 "No PDF loaded" when the state holds
// no bytes and no path that exists.
std::variant<DocumentSource, Response> snapshot_document_source(DocumentState& state);

// The same for a page helper: held bytes are not copied but found in, or
// written once into, a sealed memory file of `sealed`.
struct HelperDocumentSource {
  HelperDocument document;
  bool password_required = false;
  std::optional<std::string> password;
  std::uint64_t edits = 0;
};
std::variant<HelperDocumentSource, Response> snapshot_helper_document_source(DocumentState& state,
                                                                            SealedDocumentBytes& sealed);

// Records that the document as it was at `edits` needs a password; later
// requests stop at the password check until one is given. A late answer
// about another document or version changes nothing.
void mark_password_required(DocumentState& state, std::uint64_t edits);

// Records that the document as it was at `edits` was read as a PDF: it is no
// longer an open in progress. Nothing changes when another document or
// version has taken its place since.
void mark_document_read(DocumentState& state, std::uint64_t edits);

// Records the page count read from the document as it was at `edits`, unless
// another document or version has taken its place since.
void record_page_count(DocumentState& state, std::uint64_t edits, std::uint32_t page_count);

}  // namespace velno
