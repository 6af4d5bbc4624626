#pragma once
// The document operations a page helper does, work on a whole document that
// gives new document bytes, as one table: each kind's byte, the parameters it
// carries with their codec, and the words that tell its stop. The program
// writes an operation's parameters with encode_operation, the helper reads
// them with decode_operation; the further documents an operation reads (the
// file to insert, the files merged after the first) travel beside them, each
// in a sealed memory file of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/page_numbers.hpp"
#include "helper_wire/ocr_layer_wire.hpp"

namespace velno {

enum class DocumentOperationKind : std::uint8_t {
  turn_pages = 1,
  remove_protection,
  add_text_layer,
  extract_pages,
  delete_pages,
  insert_pages,  // the file inserted: the first further document
  merge_files,   // the files after the first: the further documents
  protect,       // a new password
  protect_again, // the protection it has, again
  restore_protection,  // the protected original: the first further document
};

// A rotation: quarter turns clockwise (0..3) of the chosen pages.
struct RotationRequest {
  ChosenPages pages;
  std::int32_t quarter_turns = 0;
};

// Which pages the Delete Pages menu's three items remove.
enum class DeleteMode : std::uint8_t {
  current = 0,         // the current page
  before_current = 1,  // every page before it
  after_current = 2,   // every page after it
};
struct DeletionRequest {
  std::uint32_t current_page = 1;
  DeleteMode mode = DeleteMode::current;
};
// What a deletion gives: the whole new document, and the page that now shows
// what the current page showed, or its neighbour (the result's number).
struct PagesDeleted {
  std::vector<std::uint8_t> bytes;
  std::uint32_t current_page = 1;
};

// Where the Insert menu's four items put the pages, relative to the current page.
enum class InsertAt : std::uint8_t { before_current, after_current, before_first, after_last };
struct InsertionRequest {
  std::uint32_t current_page = 1;
  InsertAt at = InsertAt::after_last;
};
// What an insertion gives: the whole new document, and the page that now
// shows what the current page showed (the result's number).
struct PagesInserted {
  std::vector<std::uint8_t> bytes;
  std::uint32_t current_page = 1;
};

// A merge: the names of its files in order, used in its messages.
using MergeNames = std::vector<std::string>;
// One file of a merge: its name, and the whole file.
struct MergeSource {
  std::string name;
  std::span<const std::uint8_t> data;
};

// A new password (protect); the password of the protection to restore.
using PasswordRequest = std::optional<std::string>;

// An operation that carries nothing: its parameters are empty, and its row
// has no codec.
struct NoParameters {};

// The codecs of the rows below; a decode gives none for damaged bytes.
std::vector<std::uint8_t> encode_rotation_request(const RotationRequest& request);
std::optional<RotationRequest> decode_rotation_request(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_extraction_request(const ChosenPages& pages);
std::optional<ChosenPages> decode_extraction_request(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_deletion_request(const DeletionRequest& request);
std::optional<DeletionRequest> decode_deletion_request(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_insertion_request(const InsertionRequest& request);
std::optional<InsertionRequest> decode_insertion_request(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_merge_request(const MergeNames& names);
std::optional<MergeNames> decode_merge_request(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_password_request(const PasswordRequest& password);
std::optional<PasswordRequest> decode_password_request(std::span<const std::uint8_t> bytes);

// One row: the kind, its parameters' codec, and the first words of the keys
// of what a stopped operation of the kind tells (each key ends in
// _timed_out, _out_of_memory or _crashed).
template <class Parameters>
struct DocumentOperationRow {
  using parameters = Parameters;
  DocumentOperationKind kind;
  std::vector<std::uint8_t> (*encode)(const Parameters&);
  std::optional<Parameters> (*decode)(std::span<const std::uint8_t>);
  std::string_view stop_key_stem;
};

// In the order of the kinds, each row at its kind's byte less one.
inline constexpr std::tuple kDocumentOperations{
    DocumentOperationRow<RotationRequest>{DocumentOperationKind::turn_pages, encode_rotation_request,
                                          decode_rotation_request, "rt.rotate"},
    DocumentOperationRow<NoParameters>{DocumentOperationKind::remove_protection, nullptr, nullptr, "rt.unprotect"},
    DocumentOperationRow<OcrLayerWriting>{DocumentOperationKind::add_text_layer, encode_ocr_layer_writing,
                                          decode_ocr_layer_writing, "rt.text_layer"},
    DocumentOperationRow<ChosenPages>{DocumentOperationKind::extract_pages, encode_extraction_request,
                                      decode_extraction_request, "rt.extract"},
    DocumentOperationRow<DeletionRequest>{DocumentOperationKind::delete_pages, encode_deletion_request,
                                          decode_deletion_request, "rt.delete"},
    DocumentOperationRow<InsertionRequest>{DocumentOperationKind::insert_pages, encode_insertion_request,
                                           decode_insertion_request, "rt.insert"},
    DocumentOperationRow<MergeNames>{DocumentOperationKind::merge_files, encode_merge_request, decode_merge_request,
                                     "rt.merge"},
    DocumentOperationRow<PasswordRequest>{DocumentOperationKind::protect, encode_password_request,
                                          decode_password_request, "rt.password_save"},
    DocumentOperationRow<NoParameters>{DocumentOperationKind::protect_again, nullptr, nullptr, "rt.password_save"},
    DocumentOperationRow<PasswordRequest>{DocumentOperationKind::restore_protection, encode_password_request,
                                          decode_password_request, "rt.protection_restore"},
};

inline constexpr std::size_t kDocumentOperationCount = std::tuple_size_v<decltype(kDocumentOperations)>;
inline constexpr DocumentOperationKind kLastDocumentOperationKind =
    static_cast<DocumentOperationKind>(kDocumentOperationCount);

static_assert(
    []<std::size_t... I>(std::index_sequence<I...>) {
      return ((static_cast<std::size_t>(std::get<I>(kDocumentOperations).kind) == I + 1) && ...);
    }(std::make_index_sequence<kDocumentOperationCount>{}),
    "each row of kDocumentOperations stands at its kind's byte less one");

template <DocumentOperationKind Kind>
constexpr const auto& document_operation_row() {
  return std::get<static_cast<std::size_t>(Kind) - 1>(kDocumentOperations);
}

// What an operation of `Kind` carries.
template <DocumentOperationKind Kind>
using OperationParameters = typename std::remove_cvref_t<decltype(document_operation_row<Kind>())>::parameters;

// The parameters' bytes as an operation of `Kind` carries them (none for one
// that carries nothing).
template <DocumentOperationKind Kind>
std::vector<std::uint8_t> encode_operation(const OperationParameters<Kind>& parameters) {
  if constexpr (std::is_same_v<OperationParameters<Kind>, NoParameters>) {
    return {};
  } else {
    return document_operation_row<Kind>().encode(parameters);
  }
}

// The parameters of an operation of `Kind` read from its bytes; none when
// they are damaged.
template <DocumentOperationKind Kind>
  requires(!std::is_same_v<OperationParameters<Kind>, NoParameters>)
std::optional<OperationParameters<Kind>> decode_operation(std::span<const std::uint8_t> bytes) {
  return document_operation_row<Kind>().decode(bytes);
}

// Whether `byte` names a kind of the table.
bool is_document_operation(std::uint8_t byte);

// The row's stop_key_stem of `kind`.
std::string_view document_operation_stop_key_stem(DocumentOperationKind kind);

}  // namespace velno
