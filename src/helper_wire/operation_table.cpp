/*
 * Implements the byte codecs behind the document operation table and two lookups over it. A page
 * choice goes out as the all flag, a span count, then each span's first and last page. Deletion
 * and insertion share one template that writes the current page and a one-byte choice. Each
 * decoder reads through a WireReader and gives none when a value is out of range or the bytes are
 * not read exactly to their end.
 */
#include "helper_wire/operation_table.hpp"

#include "base/wire_bytes.hpp"

namespace velno {
namespace {

// A choice of pages; none when damaged (a span that starts at 0 or runs
// backwards).
void write_page_choice(WireWriter& out, const ChosenPages& choice) {
  // read_page_choice reads the same three parts in this order, so the two must change together.
  out.flag(choice.all);
  out.u32(static_cast<std::uint32_t>(choice.spans.size()));
  for (const PageSpan& span : choice.spans) {
    out.u32(span.first);
    out.u32(span.last);
  }
}

std::optional<ChosenPages> read_page_choice(WireReader& in) {
  ChosenPages choice;
  choice.all = in.flag();
  // The span count. The 8 passed here is the number of bytes one span takes, two u32 values.
  const std::uint32_t count = in.count(8);
  choice.spans.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t first = in.u32();
    const std::uint32_t last = in.u32();
    // Pages are 1-based and a span includes both ends. {3, 3} is one page, while {0, 2} and {5, 2}
    // make the whole choice none at once.
    if (first == 0 || last < first) return std::nullopt;
    choice.spans.push_back({first, last});
  }
  // A read that ran short is caught here, once for the whole choice, not after each value.
  if (!in.good()) return std::nullopt;
  return choice;
}

// A deletion's or an insertion's request: the page shown, then where the
// pages go or which are removed; a choice past `last` is not one.
template <class Request>
std::vector<std::uint8_t> encode_page_and_choice(const Request& request) {
  // The binding needs a request of exactly two members, current page then choice, as
  // DeletionRequest and InsertionRequest both are.
  const auto& [current_page, choice] = request;
  WireWriter out;
  out.u32(current_page);
  out.u8(static_cast<std::uint8_t>(choice));
  return out.take();
}

template <class Request, class Choice>
std::optional<Request> decode_page_and_choice(std::span<const std::uint8_t> bytes, Choice last) {
  WireReader in(bytes);
  const std::uint32_t current_page = in.u32();
  const std::uint8_t choice = in.u8();
  // The choice enums number from 0 without gaps, so checking against the highest value is enough.
  // With DeleteMode::after_current (2) as `last`, a byte of 3 is refused.
  if (!in.complete() || choice > static_cast<std::uint8_t>(last)) return std::nullopt;
  return Request{current_page, static_cast<Choice>(choice)};
}

}  // namespace

std::vector<std::uint8_t> encode_rotation_request(const RotationRequest& request) {
  WireWriter out;
  out.i32(request.quarter_turns);
  write_page_choice(out, request.pages);
  return out.take();
}

std::optional<RotationRequest> decode_rotation_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  RotationRequest request;
  request.quarter_turns = in.i32();
  std::optional<ChosenPages> pages = read_page_choice(in);
  // The turns are checked after everything is read. -1 or 4 is refused, not folded into 0..3.
  if (!pages || !in.complete() || request.quarter_turns < 0 || request.quarter_turns > 3) return std::nullopt;
  request.pages = std::move(*pages);
  return request;
}

std::vector<std::uint8_t> encode_extraction_request(const ChosenPages& pages) {
  WireWriter out;
  write_page_choice(out, pages);
  return out.take();
}

std::optional<ChosenPages> decode_extraction_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  std::optional<ChosenPages> pages = read_page_choice(in);
  if (!pages || !in.complete()) return std::nullopt;
  return pages;
}

std::vector<std::uint8_t> encode_deletion_request(const DeletionRequest& request) {
  return encode_page_and_choice(request);
}

std::optional<DeletionRequest> decode_deletion_request(std::span<const std::uint8_t> bytes) {
  // after_current is DeleteMode's highest value, so it is the bound.
  return decode_page_and_choice<DeletionRequest>(bytes, DeleteMode::after_current);
}

std::vector<std::uint8_t> encode_insertion_request(const InsertionRequest& request) {
  return encode_page_and_choice(request);
}

std::optional<InsertionRequest> decode_insertion_request(std::span<const std::uint8_t> bytes) {
  // after_last is InsertAt's highest value (3), so it is the bound.
  return decode_page_and_choice<InsertionRequest>(bytes, InsertAt::after_last);
}

std::vector<std::uint8_t> encode_merge_request(const MergeNames& names) {
  WireWriter out;
  out.u32(static_cast<std::uint32_t>(names.size()));
  for (const std::string& name : names) out.text(name);
  return out.take();
}

std::optional<MergeNames> decode_merge_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  // The 4 is the smallest number of bytes a name could take, given alongside the count.
  const std::uint32_t count = in.count(4);
  MergeNames names;
  names.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) names.push_back(in.text());
  if (!in.complete()) return std::nullopt;
  return names;
}

std::vector<std::uint8_t> encode_password_request(const PasswordRequest& password) {
  WireWriter out;
  // optional_text keeps whether a password was given at all, not only its characters.
  out.optional_text(password);
  return out.take();
}

std::optional<PasswordRequest> decode_password_request(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  PasswordRequest password = in.optional_text();
  if (!in.complete()) return std::nullopt;
  return password;
}

// The kinds run from 1 to the table's row count (10), so 0 and 11 are refused.
bool is_document_operation(std::uint8_t byte) { return byte >= 1 && byte <= kDocumentOperationCount; }

std::string_view document_operation_stop_key_stem(DocumentOperationKind kind) {
  // The || fold stops at the first row whose kind matches, and the static_assert leaves at most
  // one such row. A kind outside the table keeps "rt.render". protect and protect_again share a
  // stem.
  return std::apply(
      [kind](const auto&... rows) {
        std::string_view stem = "rt.render";
        ((rows.kind == kind ? (stem = rows.stop_key_stem, true) : false) || ...);
        return stem;
      },
      kDocumentOperations);
}

}  // namespace velno
