#include "app/background_job.hpp"

#include <new>
#include <system_error>
#include <thread>

namespace velno::detail {

void start_detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

std::string current_failure_text() noexcept {
  // Texts up to 15 bytes need no allocation, so the fallbacks cannot fail.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::string(kJobOutOfMemory);
  } catch (const std::exception& e) {
    try {
      return e.what();
    } catch (...) {
      return std::string(kJobOutOfMemory);
    }
  } catch (...) {
    return std::string(kJobUnknownFailure);
  }
}

void start_job_thread(std::function<void()> body, const std::function<void(std::string)>& on_start_failure,
                      const ThreadStarter& start) {
  std::string failure;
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
      failure = "cannot start a thread: " + std::string(e.what());
    } catch (...) {
      failure = kJobOutOfMemory;
    }
  } catch (...) {
    failure = "cannot start a thread";
  }
  on_start_failure(std::move(failure));
}

}  // namespace velno::detail
