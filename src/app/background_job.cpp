#include "app/background_job.hpp"

#include <new>
#include <system_error>
#include <thread>

namespace velno::detail {

void start_detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

Message current_failure() noexcept {
  // A message that cannot be made for want of memory is left empty.
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return Message("detail.out_of_memory");
    } catch (const std::exception& e) {
      return Message::unexpected(e.what());
    } catch (...) {
      return Message::unexpected(std::string(kJobUnknownFailure));
    }
  } catch (...) {
    return Message();
  }
}

void start_job_thread(std::function<void()> body, const std::function<void(Message)>& on_start_failure,
                      const ThreadStarter& start) {
  Message failure;
  try {
    start([body = std::move(body)]() noexcept {
      try {
        body();
      } catch (...) {
        // The body reports its own failures; nothing may end the process here.
      }
    });
    return;
  } catch (const std::exception& e) {
    try {
      failure = Message("detail.thread_not_started").with_detail("cannot start a thread: " + std::string(e.what()));
    } catch (...) {
      failure = current_failure();
    }
  } catch (...) {
    try {
      failure = Message("detail.thread_not_started");
    } catch (...) {
      failure = current_failure();
    }
  }
  on_start_failure(std::move(failure));
}

}  // namespace velno::detail
