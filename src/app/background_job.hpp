#pragma once
// Background jobs (export, merge, recognition, printing): each runs on a
// thread of its own, never joined, and reports back only through the event
// queue, with exactly one done event whatever happens inside it.
//
//   start_background_job(
//       ctx.proxies[0],
//       [bytes = std::move(bytes), request]() -> JobOutcome<void> {
//         return export_page_images(bytes, request);
//       },
//       [](JobOutcome<void> outcome) -> UserEvent {
//         return ev::ExportImagesDone{outcome ? JobResult{true, Message("rt.images_saved")}
//                                             : JobResult{false, outcome.error()}};
//       });
//
// - `work` runs on the new thread and returns JobOutcome<T>: its value, or the
//   failure's message shown to the user.
// - Whatever escapes `work` is caught on that thread and becomes its failure:
//   std::bad_alloc is "not enough memory", another exception an unexpected
//   error with its what() text as the detail, anything else an unexpected
//   error with kJobUnknownFailure as the detail.
// - `done` turns the outcome into the job's one done event, which is sent
//   through `proxy` (and dropped without a word once the loop is gone). If
//   `done` itself throws, it is called once more with the failure that it threw.
// - A thread that cannot start is a failure too: `done` gets the message that
//   the task could not be started, the reason its detail, on the calling
//   thread, and its
//   event is queued like any other, so the handler that started the job sees
//   the failure only after it has returned.
// - Progress is the job's own business: give `work` a copy of the proxy.
// The thread owns `work` and `done` and frees them when it ends; it must not
// touch windows, pages or the document state.
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/event_queue.hpp"
#include "app/user_event.hpp"

namespace velno {

template <class T>
using JobOutcome = std::expected<T, Message>;

inline constexpr std::string_view kJobUnknownFailure = "unknown failure";

namespace detail {

// Starts `body` on a new thread; throws when no thread can be started.
using ThreadStarter = std::function<void(std::function<void()> body)>;
void start_detached_thread(std::function<void()> body);

// The failure of the exception being handled; never throws.
Message current_failure() noexcept;

// Runs `body` through `start`; a start that throws calls `on_start_failure`
// with its reason instead. Nothing escapes `body` on its thread.
void start_job_thread(std::function<void()> body, const std::function<void(Message)>& on_start_failure,
                      const ThreadStarter& start);

template <class Outcome, class Work>
Outcome run_catching(Work& work) noexcept {
  try {
    return work();
  } catch (...) {
    return Outcome(std::unexpect, current_failure());
  }
}

template <class Outcome, class Done>
void send_done(const EventProxy& proxy, Done& done, Outcome outcome) noexcept {
  Message failure;
  try {
    proxy.send(done(std::move(outcome)));
    return;
  } catch (...) {
    failure = current_failure();
  }
  try {
    proxy.send(done(Outcome(std::unexpect, std::move(failure))));
  } catch (...) {
    // Nothing left to report with.
  }
}

}  // namespace detail

// See the top of this file. `start` is for tests that need a thread that
// cannot start.
template <class Work, class Done>
void start_background_job(EventProxy proxy, Work work, Done done,
                          const detail::ThreadStarter& start = detail::start_detached_thread) {
  using Outcome = std::invoke_result_t<Work&>;
  static_assert(std::is_same_v<typename Outcome::error_type, Message>,
                "a job's work returns JobOutcome<T>");
  static_assert(std::is_convertible_v<std::invoke_result_t<Done&, Outcome>, UserEvent>,
                "a job's done function returns its done event");
  struct Job {
    EventProxy proxy;
    Work work;
    Done done;
  };
  auto job = std::make_shared<Job>(Job{std::move(proxy), std::move(work), std::move(done)});
  detail::start_job_thread(
      [job] { detail::send_done(job->proxy, job->done, detail::run_catching<Outcome>(job->work)); },
      [job](Message failure) {
        detail::send_done(job->proxy, job->done, Outcome(std::unexpect, std::move(failure)));
      },
      start);
}

}  // namespace velno
