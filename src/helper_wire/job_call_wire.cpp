/*
 * Turns the background-job call messages exchanged with a page helper into bytes and back: the
 * request, a page's facts, the render target, bare numbers and the call's result. Each encoder
 * starts a WireWriter with the kind byte and writes its fields in a fixed order; the matching
 * decoder checks that byte through reader_for, reads the same fields in the same order and accepts
 * the head only if complete() holds at the end. The call, mode, operation and stage bytes are
 * checked before they are cast to their enums. It also derives a document operation's time limit
 * from its page count.
 */
#include "helper_wire/job_call_wire.hpp"

#include <cstdint>
#include <utility>

#include "base/wire_bytes.hpp"

namespace velno {
namespace {

// The kind as it stands in the first byte of a head.
std::uint8_t byte_of(HelperMessageKind kind) { return static_cast<std::uint8_t>(kind); }

// A reader past the kind byte, when the head is of `kind`.
std::expected<WireReader, std::string> reader_for(HelperMessageKind kind, std::span<const std::uint8_t> head,
                                                  std::string_view what) {
  // An empty head, or one of another kind, is refused with "not " and what, e.g. "not a PDFium
  // call".
  if (head.empty() || head[0] != byte_of(kind)) return std::unexpected("not " + std::string(what));
  return WireReader(head.subspan(1));
}

std::unexpected<std::string> damaged(std::string_view what) {
  return std::unexpected("a damaged " + std::string(what));
}

}  // namespace

std::chrono::milliseconds document_operation_time_limit(std::chrono::milliseconds page_limit,
                                                        std::uint32_t pages) {
  // Divided before multiplying: 20000 ms and 40 pages give 20000/20 = 1000, ×40 = 40000, plus
  // 20000 = 60000 ms. The division truncates, so a page limit under 20 ms adds nothing per page.
  return page_limit + page_limit / 20 * pages;
}

std::vector<std::uint8_t> encode_call_request(const JobCallRequest& request) {
  // This order must match decode_call_request read for read; reordering one side breaks every
  // call.
  WireWriter out(byte_of(HelperMessageKind::request));
  out.u8(static_cast<std::uint8_t>(request.call));
  out.optional_text(request.password);
  out.text(request.language);
  out.u32(request.index);
  out.u8(static_cast<std::uint8_t>(request.mode));
  out.flag(request.find_text);
  out.u8(static_cast<std::uint8_t>(request.operation));
  out.u32(request.inputs);
  return out.take();
}

std::expected<JobCallRequest, std::string> decode_call_request(std::span<const std::uint8_t> head) {
  auto in = reader_for(HelperMessageKind::request, head, "a PDFium call");
  if (!in) return std::unexpected(in.error());
  JobCallRequest request;
  const std::uint8_t call = in->u8();
  // JobCall runs from page_count (1) to edit_document (3); 0 or 4 is refused as unknown before any
  // cast.
  if (call < static_cast<std::uint8_t>(JobCall::page_count) ||
      call > static_cast<std::uint8_t>(JobCall::edit_document)) {
    return std::unexpected("an unknown PDFium call");
  }
  request.call = static_cast<JobCall>(call);
  request.password = in->optional_text();
  request.language = in->text();
  request.index = in->u32();
  const std::uint8_t mode = in->u8();
  // RenderMode has the values 0 and 1; any byte above appearances_only is damaged.
  if (mode > static_cast<std::uint8_t>(RenderMode::appearances_only)) return damaged("PDFium call");
  request.mode = static_cast<RenderMode>(mode);
  request.find_text = in->flag();
  const std::uint8_t operation = in->u8();
  // The operation is written and checked for every call, not only edit_document, so other calls
  // carry the default turn_pages.
  if (!is_document_operation(operation)) return damaged("PDFium call");
  request.operation = static_cast<DocumentOperationKind>(operation);
  request.inputs = in->u32();
  // The reads above are not checked one by one; the head is accepted only if complete() holds
  // after the last of them.
  if (!in->complete()) return damaged("PDFium call");
  return request;
}

std::vector<std::uint8_t> encode_page_facts(const PageFacts& facts) {
  WireWriter out(byte_of(HelperMessageKind::facts));
  out.f32(facts.size.width);
  out.f32(facts.size.height);
  out.u8(facts.quarter_turns);
  // The box sides are doubles in PageFacts but travel as 32-bit floats, so they come back rounded
  // to float precision.
  for (const double side : {facts.box.left, facts.box.top, facts.box.right, facts.box.bottom}) {
    out.f32(static_cast<float>(side));
  }
  out.flag(facts.has_text);
  return out.take();
}

std::expected<PageFacts, std::string> decode_page_facts(std::span<const std::uint8_t> head) {
  auto in = reader_for(HelperMessageKind::facts, head, "a page's facts");
  if (!in) return std::unexpected(in.error());
  PageFacts facts;
  facts.size.width = in->f32();
  facts.size.height = in->f32();
  facts.quarter_turns = in->u8();
  for (double* side : {&facts.box.left, &facts.box.top, &facts.box.right, &facts.box.bottom}) {
    *side = static_cast<double>(in->f32());
  }
  facts.has_text = in->flag();
  // Quarter turns must be 0..3, as PageFacts describes them.
  if (!in->complete() || facts.quarter_turns > 3) return damaged("page's facts");
  return facts;
}

std::vector<std::uint8_t> encode_render_target(const std::optional<TargetSize>& target) {
  WireWriter out(byte_of(HelperMessageKind::target));
  out.flag(target.has_value());
  if (target) {
    out.u32(target->width);
    out.u32(target->height);
    out.u32(target->stride);
  }
  return out.take();
}

std::expected<std::optional<TargetSize>, std::string> decode_render_target(std::span<const std::uint8_t> head) {
  auto in = reader_for(HelperMessageKind::target, head, "a page's target");
  if (!in) return std::unexpected(in.error());
  std::optional<TargetSize> target;
  // Reads inside a braced initializer run left to right, so width, height and stride are taken in
  // the order they were written.
  if (in->flag()) target = TargetSize{in->u32(), in->u32(), in->u32()};
  if (!in->complete()) return damaged("page's target");
  return target;
}

// One encoding serves four kinds; the decoder must be given the same kind, or reader_for refuses
// the head.
std::vector<std::uint8_t> encode_page_number(HelperMessageKind kind, std::uint32_t number) {
  WireWriter out(byte_of(kind));
  out.u32(number);
  return out.take();
}

std::expected<std::uint32_t, std::string> decode_page_number(HelperMessageKind kind,
                                                             std::span<const std::uint8_t> head) {
  auto in = reader_for(kind, head, "a page number");
  if (!in) return std::unexpected(in.error());
  const std::uint32_t number = in->u32();
  if (!in->complete()) return damaged("page number");
  return number;
}

std::vector<std::uint8_t> encode_call_result(const CallNumberResult& result) {
  WireWriter out(byte_of(HelperMessageKind::result));
  // A flag of 1 is followed by the number, a flag of 0 by the stage byte and the message.
  out.flag(result.has_value());
  if (result) {
    out.u32(*result);
  } else {
    out.u8(static_cast<std::uint8_t>(result.error().stage));
    write_message(out, result.error().message);
  }
  return out.take();
}

std::expected<CallNumberResult, std::string> decode_call_result(std::span<const std::uint8_t> head) {
  auto in = reader_for(HelperMessageKind::result, head, "a PDFium result");
  if (!in) return std::unexpected(in.error());
  CallNumberResult result;
  if (in->flag()) {
    result = in->u32();
  } else {
    const std::uint8_t stage = in->u8();
    // Stage runs from load to done; any byte above done is damaged.
    if (stage > static_cast<std::uint8_t>(HelperJobError::Stage::done)) return damaged("PDFium result");
    std::optional<Message> message = read_message(*in);
    if (!message) return damaged("PDFium result");
    result = std::unexpected(HelperJobError{static_cast<HelperJobError::Stage>(stage), std::move(*message)});
  }
  if (!in->complete()) return damaged("PDFium result");
  return result;
}

}  // namespace velno
