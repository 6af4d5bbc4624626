/*
 * Runs PDFium calls on the page helpers and waits for each answer: make_call submits a CallTask
 * and blocks on a promise that the task fulfils. The task sends the request with the document's
 * file descriptor. For a page render, the helper first sends the page's facts, and the caller's
 * RenderChoice picks where to draw. The task then answers with the target's size and buffer
 * descriptor before the result comes. page_count and render_page build the request and turn the
 * call's number into their own result.
 */
#include "app/protocol/helper_pdfium_jobs.hpp"

#include <future>
#include <utility>

#include "app/protocol/pdfium_job_wire.hpp"

namespace velno {
namespace {

using Stage = PdfiumJobError::Stage;

// Shown as it is: a helper that did not start says so in the interface's language.
PdfiumJobError call_failure(const HelperFailure& failure) { return {Stage::done, helper_failure_text(failure)}; }

// What a call came back with.
struct CallAnswer {
  // For page_count this is the page count; render_page reads it as a flag, with nonzero meaning
  // true.
  std::uint32_t number = 0;
  PageFacts facts;
};
using CallResult = PdfiumJobResult<CallAnswer>;

// One call: the request with the document, then (for a page) its facts
// answered with where it is drawn, then the result.
class CallTask final : public HelperTask {
 public:
  // Holds references to the document and to the promise, both owned by make_call, which stays
  // blocked on the promise until the task sets it; so every path that ends the task must set the
  // answer exactly once.
  CallTask(PdfiumRequest request, const JobDocument& document, const RenderChoice* choose,
           std::promise<CallResult>& answer)
      : request_(std::move(request)), document_(document), choose_(choose), answer_(answer) {}

  HelperMessage first_message() override {
    return HelperMessage{encode_pdfium_request(request_), {}, document_.file->fd()};
  }

  HelperStep on_message(platform::ChannelMessage message) override {
    const std::optional<std::uint8_t> kind = head_kind(message.head);
    // Facts are taken once, and only for a call with a chooser; a second facts message, or one for
    // a call without a chooser, falls through and is refused as out of place.
    if (kind == static_cast<std::uint8_t>(PdfiumMessageKind::facts) && choose_ != nullptr && !chosen_) {
      return choose(message);
    }
    if (kind != static_cast<std::uint8_t>(PdfiumMessageKind::result)) {
      return HelperStep::damaged_message("a message out of place");
    }
    auto result = decode_pdfium_result(message.head);
    if (!result) return HelperStep::damaged_message(result.error());
    // A refusal from the chooser wins over whatever the helper answered, so the caller sees why no
    // target was given.
    if (refusal_) {
      answer_.set_value(std::unexpected(std::move(*refusal_)));
    } else if (!*result) {
      answer_.set_value(std::unexpected(std::move(result->error())));
    } else {
      answer_.set_value(CallAnswer{**result, facts_});
    }
    return HelperStep::finish();
  }

  void on_failure(HelperFailure failure) override {
    answer_.set_value(std::unexpected(call_failure(failure)));
  }

 private:
  HelperStep choose(const platform::ChannelMessage& message) {
    auto facts = decode_page_facts(message.head);
    if (!facts) return HelperStep::damaged_message(facts.error());
    facts_ = *facts;
    chosen_ = true;
    auto target = (*choose_)(facts_);
    // An error, no target, or a target without a buffer all answer with no target and no
    // descriptor; only an error is kept, as the refusal reported with the result.
    if (!target || !*target || (*target)->buffer == nullptr) {
      if (!target) refusal_ = std::move(target.error());
      return HelperStep::answer_with(HelperMessage{encode_render_target(std::nullopt), {}, -1});
    }
    const RenderTarget& to = **target;
    return HelperStep::answer_with(
        HelperMessage{encode_render_target(TargetSize{to.width, to.height, to.stride}), {}, to.buffer->fd()});
  }

  PdfiumRequest request_;
  const JobDocument& document_;
  const RenderChoice* choose_;
  std::promise<CallResult>& answer_;
  PageFacts facts_;
  bool chosen_ = false;
  std::optional<PdfiumJobError> refusal_;
};

CallResult make_call(PageHelpers& helpers, PdfiumRequest request, const JobDocument& document,
                     const RenderChoice* choose = nullptr) {
  std::promise<CallResult> answer;
  std::future<CallResult> answered = answer.get_future();
  helpers.submit(std::make_unique<CallTask>(std::move(request), document, choose, answer));
  return answered.get();
}

}  // namespace

HelperPdfiumJobs::HelperPdfiumJobs(std::shared_ptr<PageHelpers> helpers) : helpers_(std::move(helpers)) {}

std::shared_ptr<HelperPdfiumJobs> HelperPdfiumJobs::for_jobs(std::filesystem::path program) {
  PageHelperSetup setup{std::move(program)};
  setup.max_helpers = kMaxJobHelpers;
  setup.start_at_once = false;
  return std::make_shared<HelperPdfiumJobs>(std::make_shared<PageHelpers>(std::move(setup)));
}

PdfiumJobResult<std::uint16_t> HelperPdfiumJobs::page_count(const JobDocument& document) {
  PdfiumRequest request;
  request.call = PdfiumCall::page_count;
  request.password = document.password;
  auto answer = make_call(*helpers_, std::move(request), document);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Counts above 65535 are clamped: 70000 pages is reported as 65535.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(answer->number, 65535));
}

PdfiumJobResult<RenderedPage> HelperPdfiumJobs::render_page(const JobDocument& document, std::uint32_t index,
                                                            RenderMode mode, bool find_text,
                                                            const RenderChoice& choose) {
  PdfiumRequest request;
  request.call = PdfiumCall::render_page;
  request.password = document.password;
  request.index = index;
  request.mode = mode;
  request.find_text = find_text;
  auto answer = make_call(*helpers_, std::move(request), document, &choose);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return RenderedPage{answer->facts, answer->number != 0};
}

}  // namespace velno
