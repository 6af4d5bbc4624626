/*
 * Runs the three helper calls (a page count, a page drawing and a document operation) as one
 * CallTask each on the PageHelpers pool, and blocks the calling thread on a promise until the task
 * settles it. CallTask carries the exchange. It sends the request with the document's descriptor.
 * It answers a page's facts with a drawing target from the RenderChoice and answers wishes for
 * further documents by index. A page count lengthens the time limit, progress goes to the
 * PagesDone, and the result message completes the call. A failure settles the promise with an
 * error; for a document operation, that error's text names the operation.
 */
#include "helper_client/helper_process_jobs.hpp"

#include <array>
#include <string>
#include <future>
#include <utility>

#include "helper_wire/job_call_wire.hpp"
#include "i18n/i18n.hpp"
#include "platform/available_memory.hpp"

namespace velno {
namespace {

using Stage = HelperJobError::Stage;

// Shown as it is.
HelperJobError call_failure(const HelperFailure& failure) { return {Stage::done, helper_failure_message(failure)}; }

}  // namespace

// Each of the three stops gets a key made from the kind's stem and a suffix. A helper that never
// started falls through to the page wording, which also tells whether the helpers were stopped.
Message document_operation_stop_message(DocumentOperationKind kind, const HelperFailure& failure) {
  const std::string stem(document_operation_stop_key_stem(kind));
  switch (failure.kind) {
    case HelperFailure::Kind::timed_out:
      return Message(stem + "_timed_out");
    case HelperFailure::Kind::out_of_memory:
      return Message(stem + "_out_of_memory");
    case HelperFailure::Kind::crashed:
      return Message(stem + "_crashed");
    case HelperFailure::Kind::not_started:
      break;
  }
  return helper_failure_message(failure);
}

namespace {

// What a call came back with.
struct CallAnswer {
  // For a page count, the count; for a page, nonzero marks the second field of RenderedPage; for a
  // document operation, the number handed on in EditedDocument.
  std::uint32_t number = 0;
  PageFacts facts;
  std::vector<std::uint8_t> body;  // a document operation's new document
};
using CallResult = HelperJobResult<CallAnswer>;

// What a call hears on its way besides its result.
struct CallSteps {
  const RenderChoice* choose = nullptr;     // a page: where it is drawn
  const PagesDone* done = nullptr;          // a document operation: its progress
  // Each page count from the helper is passed with this to document_operation_time_limit, giving
  // the new limit measured from the first message.
  std::chrono::milliseconds page_limit{0};  // a document operation: its time limit grows from this
  // A document operation: its further documents, and its kind (which names its stops).
  const DocumentOperation* operation = nullptr;
  // When empty, the task runs on a helper with the pool's own limit; when set, it gets a helper of
  // its own started with this limit.
  std::optional<std::uint64_t> memory_limit{};  // when it is not the pool's
};

// One call: the request with the document (and a document operation's
// parameters), then a page's facts answered with where it is drawn, or a
// document operation's page count and progress, then the result.
class CallTask final : public HelperTask {
 public:
  // The document and the promise are held by reference, so they must outlive the task; make_call
  // keeps both on its stack while it waits.
  CallTask(JobCallRequest request, std::vector<std::uint8_t> body, const JobDocument& document,
           CallSteps steps, std::promise<CallResult>& answer)
      : request_(std::move(request)),
        body_(std::move(body)),
        document_(document),
        steps_(steps),
        answer_(answer) {}

  HelperMessage first_message() override {
    // The body is moved out here, so the first message can be built only once.
    return HelperMessage{encode_call_request(request_), std::move(body_), document_.file->fd()};
  }

  std::optional<std::uint64_t> memory_limit() const override { return steps_.memory_limit; }

  HelperStep on_message(platform::ChannelMessage message) override {
    const std::optional<HelperMessageKind> kind = head_kind(message.head);
    // Facts are answered only once and only for a call given a RenderChoice; later facts fall
    // through to "a message out of place", which replaces the helper.
    if (kind == HelperMessageKind::facts && steps_.choose != nullptr && !chosen_) {
      return choose(message);
    }
    if (kind == HelperMessageKind::wanted && steps_.operation != nullptr) {
      auto place = decode_page_number(HelperMessageKind::wanted, message.head);
      // Only indexes of the operation's further documents are answered: with two inputs, a wish
      // for index 2 is rejected as damaged.
      if (!place || *place >= steps_.operation->inputs.size()) {
        return HelperStep::damaged_message("a wish for a document the call has not got");
      }
      return HelperStep::answer_with(HelperMessage{encode_page_number(HelperMessageKind::input, *place), {},
                                                   steps_.operation->inputs[*place]->fd()});
    }
    // Told again as each further document is read: the count of them all.
    if (kind == HelperMessageKind::pages && steps_.done != nullptr) {
      auto pages = decode_page_number(HelperMessageKind::pages, message.head);
      if (!pages) return HelperStep::damaged_message(pages.error());
      return HelperStep::wait_for_more(document_operation_time_limit(steps_.page_limit, *pages));
    }
    if (kind == HelperMessageKind::progress && steps_.done != nullptr) {
      auto done = decode_page_number(HelperMessageKind::progress, message.head);
      if (!done) return HelperStep::damaged_message(done.error());
      // An empty PagesDone is skipped, so progress is then read and dropped.
      if (*steps_.done) (*steps_.done)(*done);
      return HelperStep::wait_for_more();
    }
    if (kind != HelperMessageKind::result) {
      return HelperStep::damaged_message("a message out of place");
    }
    auto result = decode_call_result(message.head);
    if (!result) return HelperStep::damaged_message(result.error());
    // A refusal from the RenderChoice outranks the helper's result: the helper was told to draw
    // nowhere, and the call reports the choice's own error.
    if (refusal_) {
      answer_.set_value(std::unexpected(std::move(*refusal_)));
    } else if (!*result) {
      answer_.set_value(std::unexpected(std::move(result->error())));
    } else {
      answer_.set_value(CallAnswer{**result, facts_, std::move(message.body)});
    }
    return HelperStep::finish();
  }

  void on_failure(HelperFailure failure) override {
    // Page calls report the helper's page wording; a document operation reports a stop message
    // naming its kind.
    if (steps_.operation == nullptr) {
      answer_.set_value(std::unexpected(call_failure(failure)));
      return;
    }
    answer_.set_value(std::unexpected(
        HelperJobError{Stage::done, document_operation_stop_message(steps_.operation->kind, failure)}));
  }

 private:
  HelperStep choose(const platform::ChannelMessage& message) {
    auto facts = decode_page_facts(message.head);
    if (!facts) return HelperStep::damaged_message(facts.error());
    facts_ = *facts;
    chosen_ = true;
    auto target = (*steps_.choose)(facts_);
    // An error, a choice of no target, or a target without a buffer all answer with no size and no
    // descriptor; only the error is kept as a refusal.
    if (!target || !*target || (*target)->buffer == nullptr) {
      if (!target) refusal_ = std::move(target.error());
      return HelperStep::answer_with(HelperMessage{encode_render_target(std::nullopt), {}, -1});
    }
    const RenderTarget& to = **target;
    return HelperStep::answer_with(
        HelperMessage{encode_render_target(TargetSize{to.width, to.height, to.stride}), {}, to.buffer->fd()});
  }

  JobCallRequest request_;
  std::vector<std::uint8_t> body_;
  const JobDocument& document_;
  CallSteps steps_;
  std::promise<CallResult>& answer_;
  PageFacts facts_;
  bool chosen_ = false;
  std::optional<HelperJobError> refusal_;
};

// Blocks until the task settles the promise through on_message or on_failure. On a stopped pool,
// submit fails the task at once, so get returns immediately.
CallResult make_call(PageHelpers& helpers, JobCallRequest request, const JobDocument& document,
                     CallSteps steps = {}, std::vector<std::uint8_t> body = {}) {
  std::promise<CallResult> answer;
  std::future<CallResult> answered = answer.get_future();
  helpers.submit(
      std::make_unique<CallTask>(std::move(request), std::move(body), document, steps, answer));
  return answered.get();
}

}  // namespace

HelperProcessJobs::HelperProcessJobs(std::shared_ptr<PageHelpers> helpers) : helpers_(std::move(helpers)) {}

std::shared_ptr<HelperProcessJobs> HelperProcessJobs::for_jobs(std::filesystem::path program) {
  PageHelperSetup setup{std::move(program)};
  setup.max_helpers = kMaxJobHelpers;
  // The first helper starts only when the first call is submitted and finds no free slot.
  setup.start_at_once = false;
  return std::make_shared<HelperProcessJobs>(std::make_shared<PageHelpers>(std::move(setup)));
}

HelperJobResult<std::uint16_t> HelperProcessJobs::page_count(const JobDocument& document) {
  JobCallRequest request;
  request.call = JobCall::page_count;
  request.password = document.password;
  auto answer = make_call(*helpers_, std::move(request), document);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Counts above the 16-bit range are clamped: 70000 becomes 65535.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(answer->number, 65535));
}

HelperJobResult<RenderedPage> HelperProcessJobs::render_page(const JobDocument& document, std::uint32_t index,
                                                             RenderMode mode, bool find_text,
                                                             const RenderChoice& choose) {
  JobCallRequest request;
  request.call = JobCall::render_page;
  request.password = document.password;
  request.index = index;
  request.mode = mode;
  request.find_text = find_text;
  auto answer = make_call(*helpers_, std::move(request), document, CallSteps{.choose = &choose});
  if (!answer) return std::unexpected(std::move(answer.error()));
  return RenderedPage{answer->facts, answer->number != 0};
}

HelperJobResult<EditedDocument> HelperProcessJobs::edit_document(const JobDocument& document,
                                                                 const DocumentOperation& operation,
                                                                 const PagesDone& done) {
  const PageHelperSetup& setup = helpers_->setup();
  JobCallRequest request;
  request.call = JobCall::edit_document;
  request.password = document.password;
  request.language = current_language();
  request.operation = operation.kind;
  request.inputs = static_cast<std::uint32_t>(operation.inputs.size());
  // All the documents' bytes together set the memory limit. For example, a 10 MB document with two
  // 5 MB inputs gives 20 MB. The limit is then the pool's 2 GiB plus 80 MB, cut back to 2 GiB when
  // only 1 GiB is available.
  std::uint64_t bytes = document.bytes().size();
  for (const auto& input : operation.inputs) bytes += input->bytes().size();
  // A hook in the setup, when set, replaces the platform's own measure of available memory.
  const std::optional<std::uint64_t> available =
      setup.available_memory ? setup.available_memory() : platform::available_memory_bytes();
  auto answer = make_call(*helpers_, std::move(request), document,
                          CallSteps{.done = &done,
                                    .page_limit = setup.wall_time,
                                    .operation = &operation,
                                    .memory_limit = document_operation_memory_limit(setup.memory_bytes, bytes,
                                                                                    available)},
                          operation.parameters);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return EditedDocument{std::move(answer->body), answer->number};
}

}  // namespace velno
