#pragma once
// The messages of the background jobs' calls between the program and
// a page helper, as bytes. A call starts with its request, the document's
// sealed memory file coming with it; the helper may then send what it knows
// before the answer (a page's facts, which the program answers with where
// the page is drawn, the buffer coming with that answer; a document
// operation's wish for each further document, answered with its sealed
// memory file; a document's page count; progress), and ends with the call's
// result.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "helper_wire/helper_channel.hpp"
#include "helper_wire/job_values.hpp"
#include "helper_wire/operation_table.hpp"

namespace velno {

enum class JobCall : std::uint8_t {
  page_count = 1,
  render_page = 2,
  edit_document = 3,
};

struct JobCallRequest {
  JobCall call = JobCall::page_count;
  std::optional<std::string> password;
  // The interface's language, for the texts the call words itself.
  std::string language = "ja";
  // render_page
  std::uint32_t index = 0;
  RenderMode mode = RenderMode::with_forms;
  bool find_text = false;
  // edit_document; its parameters are the message's body
  DocumentOperationKind operation = DocumentOperationKind::turn_pages;
  std::uint32_t inputs = 0;  // further documents, asked for one by one
  bool operator==(const JobCallRequest&) const = default;
};
std::vector<std::uint8_t> encode_call_request(const JobCallRequest& request);
std::expected<JobCallRequest, std::string> decode_call_request(std::span<const std::uint8_t> head);

std::vector<std::uint8_t> encode_page_facts(const PageFacts& facts);
std::expected<PageFacts, std::string> decode_page_facts(std::span<const std::uint8_t> head);

// Where the page is drawn (the buffer's descriptor comes with the message),
// or none: it is left undrawn.
struct TargetSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t stride = 4;
  bool operator==(const TargetSize&) const = default;
};
std::vector<std::uint8_t> encode_render_target(const std::optional<TargetSize>& target);
std::expected<std::optional<TargetSize>, std::string> decode_render_target(std::span<const std::uint8_t> head);

// A number: the document's pages (pages), the pages done (progress), or the
// place of a further document (wanted, input).
std::vector<std::uint8_t> encode_page_number(HelperMessageKind kind, std::uint32_t number);
std::expected<std::uint32_t, std::string> decode_page_number(HelperMessageKind kind,
                                                             std::span<const std::uint8_t> head);

// A call's result: its number (the page count; whether the page was drawn;
// a document operation's page), or why it failed. A document operation's new
// bytes travel as the message's body.
using CallNumberResult = std::expected<std::uint32_t, HelperJobError>;
std::vector<std::uint8_t> encode_call_result(const CallNumberResult& result);
std::expected<CallNumberResult, std::string> decode_call_result(std::span<const std::uint8_t> head);

// A document operation's time limit once the helper has said how many pages
// the document has: the per-page limit, and a twentieth of it more for every
// page (with the program's limit: 20 s, and 1 s a page).
std::chrono::milliseconds document_operation_time_limit(std::chrono::milliseconds page_limit,
                                                        std::uint32_t pages);

}  // namespace velno
