/*
 * Serves one call from the program. It decodes the request and adopts the document's descriptor as
 * a sealed file, then runs the call with in-process jobs whose page-count callback also resets the
 * time limit. While a call runs, messages pass back and forth on the channel: a render sends the
 * page's facts and reads back a target and its shared buffer, and a document operation asks for
 * each further document in turn. Once a message fails, the call ends without sending a result, and
 * the caller is told the channel is gone.
 */
#include "render_helper/job_calls.hpp"

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "helper_wire/job_call_wire.hpp"
#include "i18n/i18n.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno {
namespace {

using Stage = HelperJobError::Stage;

// The result is encoded as the message head, with an optional body; true only when the send
// succeeded.
bool send_result(const platform::MessageChannel& channel, const CallNumberResult& result,
                 std::span<const std::uint8_t> body = {}) {
  return static_cast<bool>(channel.send(encode_call_result(result), body));
}

// A document this helper has no room for within its memory limit: the
// helper ends as it does when an allocation fails (its new handler says so
// to the program).
void end_without_room(const platform::AdoptFailure& failure) {
  // Only a failure for lack of room goes to the new handler; any other adopt failure returns here
  // and becomes an open error.
  if (!failure.no_room) return;
  if (const std::new_handler handler = std::get_new_handler()) handler();
}

// The document of the call, or why there is none.
HelperJobResult<JobDocument> call_document(platform::ChannelMessage& request,
                                           std::optional<std::string> password) {
  // A request without a descriptor cannot be served, and the failure is reported at Stage::open.
  if (!request.fd) {
    return std::unexpected(HelperJobError{Stage::open, Message::unexpected("no document came with the call")});
  }
  auto file = platform::SealedMemoryFile::adopt(std::move(request.fd));
  if (!file) end_without_room(file.error());
  if (!file) return std::unexpected(HelperJobError{Stage::open, Message::unexpected(file.error().message)});
  // A shared pointer to a const file, so that the jobs can hold the document without changing it.
  return JobDocument{std::make_shared<const platform::SealedMemoryFile>(std::move(*file)), std::move(password)};
}

// Where the program wants the page drawn: its answer to the page's facts.
class ProgramChoice {
 public:
  ProgramChoice(const platform::MessageChannel& channel, platform::SharedMemoryBuffer& kept)
      : channel_(channel), buffer_(kept) {}

  // Sends the facts and reads one answer. A failed send, a failed receive or an answer that does
  // not decode all mark the channel as lost. A null target means the page is not drawn.
  std::expected<std::optional<RenderTarget>, HelperJobError> choose(const PageFacts& facts) {
    if (!channel_.send(encode_page_facts(facts))) return lost();
    auto answer = channel_.receive();
    if (!answer) return lost();
    auto target = decode_render_target(answer->head);
    if (!target) return lost();
    if (!*target) return std::nullopt;
    const TargetSize& size = **target;
    // The size is worked out in 64 bits. A stride of 10 200 and a height of 3300 give 33 660 000
    // bytes.
    const std::uint64_t bytes = std::uint64_t{size.stride} * size.height;
    // The kept mapping is reused only when the answer's descriptor is the one already mapped and
    // that mapping is large enough.
    const bool kept = answer->fd && buffer_.maps(answer->fd.get()) && buffer_.size() >= bytes;
    if (!kept) {
      // The old mapping goes before the new one is made.
      buffer_ = platform::SharedMemoryBuffer();
      std::expected<platform::SharedMemoryBuffer, std::string> buffer =
          std::unexpected(std::string("no buffer came with the page's target"));
      // Without a descriptor, the error keeps the "no buffer came" text.
      if (answer->fd) {
        buffer = platform::SharedMemoryBuffer::adopt(std::move(answer->fd), static_cast<std::size_t>(bytes));
      }
      if (!buffer) {
        // A buffer that cannot be mapped is reported as out of memory at Stage::render. The
        // channel is not marked lost, so the result is still sent.
        return std::unexpected(HelperJobError{
            Stage::render, Message("detail.out_of_memory")
                               .with_detail("not enough memory for a page image of " +
                                            pixel_size_text(size.width, size.height) + ": " + buffer.error())});
      }
      buffer_ = std::move(*buffer);
    }
    // The target points at the caller's kept buffer, so the mapping lasts beyond this call and can
    // serve the next page.
    return RenderTarget{size.width, size.height, size.stride, &buffer_};
  }

  // Lets the caller tell a lost channel, which gets no result, from an ordinary job error.
  bool channel_lost() const { return lost_; }

 private:
  std::unexpected<HelperJobError> lost() {
    lost_ = true;
    return std::unexpected(HelperJobError{Stage::done, Message::unexpected("the program did not answer")});
  }

  const platform::MessageChannel& channel_;
  platform::SharedMemoryBuffer& buffer_;
  bool lost_ = false;
};

// A document operation's further documents, asked of the program one by
// one; none when the channel failed or the program sent something else.
std::optional<std::vector<std::shared_ptr<const platform::SealedMemoryFile>>> further_documents(
    const platform::MessageChannel& channel, std::uint32_t count) {
  std::vector<std::shared_ptr<const platform::SealedMemoryFile>> inputs;
  // For each place in turn: send "wanted" with that place, and expect an "input" answer with the
  // same place and a descriptor. An answer for place 1 when place 2 was asked for fails the whole
  // list.
  for (std::uint32_t place = 0; place < count; ++place) {
    if (!channel.send(encode_page_number(HelperMessageKind::wanted, place))) return std::nullopt;
    auto answer = channel.receive();
    if (!answer) return std::nullopt;
    auto given = decode_page_number(HelperMessageKind::input, answer->head);
    if (!given || *given != place || !answer->fd) return std::nullopt;
    auto file = platform::SealedMemoryFile::adopt(std::move(answer->fd));
    // A lack of room ends the helper here, as in call_document.
    if (!file) end_without_room(file.error());
    if (!file) return std::nullopt;
    inputs.push_back(std::make_shared<const platform::SealedMemoryFile>(std::move(*file)));
  }
  return inputs;
}

}  // namespace

bool serve_job_call(const platform::MessageChannel& channel, platform::ChannelMessage request,
                    const JobCallLimits& limits, const TimeLimit& backstop,
                    platform::SharedMemoryBuffer& kept_target) {
  auto call = decode_call_request(request.head);
  // Even an undecodable request gets a result, reported at Stage::open.
  if (!call) {
    return send_result(channel, std::unexpected(HelperJobError{Stage::open, Message::unexpected(call.error())}));
  }
  set_language(call->language);
  auto document = call_document(request, call->password);
  if (!document) return send_result(channel, std::unexpected(std::move(document.error())));
  // A message the program did not take ends the call: the channel is gone.
  bool lost = false;
  // After the first failed send, tell stops sending, and the call then ends without a result.
  const auto tell = [&](HelperMessageKind kind, std::uint32_t number) {
    if (!lost && !channel.send(encode_page_number(kind, number))) lost = true;
  };
  InProcessHelperJobs jobs(
      [&](std::uint32_t pages) {
        // The backstop gets the grown limit before the program hears the page count.
        backstop(document_operation_time_limit(limits.page_limit, pages));
        tell(HelperMessageKind::pages, pages);
      },
      limits.operation_stack);
  switch (call->call) {
    case JobCall::page_count: {
      auto count = jobs.page_count(*document);
      return send_result(channel, count ? CallNumberResult(*count) : std::unexpected(std::move(count.error())));
    }
    case JobCall::render_page: {
      ProgramChoice choice(channel, kept_target);
      auto rendered = jobs.render_page(*document, call->index, call->mode, call->find_text,
                                       [&choice](const PageFacts& facts) { return choice.choose(facts); });
      // A lost channel returns false at once; no result is sent.
      if (choice.channel_lost()) return false;
      return send_result(channel, rendered ? CallNumberResult(rendered->drawn ? 1 : 0)
                                           : std::unexpected(std::move(rendered.error())));
    }
    case JobCall::edit_document: {
      // Every further document is fetched before the operation starts. If any fetch fails, the
      // call ends without a result.
      auto inputs = further_documents(channel, call->inputs);
      if (!inputs) return false;
      auto edited = jobs.edit_document(*document,
                                       DocumentOperation{call->operation, std::move(request.body), std::move(*inputs)},
                                       [&](std::uint32_t done) { tell(HelperMessageKind::progress, done); });
      // Progress that could not be told ends the call, even when the edit succeeded.
      if (lost) return false;
      if (!edited) return send_result(channel, std::unexpected(std::move(edited.error())));
      // The page number is the result's value, and the new document goes as the body.
      return send_result(channel, CallNumberResult(edited->page), edited->bytes);
    }
  }
  // A call kind not handled above leaves the switch and gets an error.
  const HelperJobError unknown{Stage::open, Message::unexpected("an unknown PDFium call")};
  return send_result(channel, std::unexpected(unknown));
}

}  // namespace velno
