/*
 * Runs a callable on a new pthread with a chosen stack size and waits for it to end. A Run record
 * on the caller's stack carries the callable to the thread and carries any exception back. The
 * caller reads that record only after the join.
 */
#include "platform/large_stack_thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace velno::platform {
namespace {

struct Run {
  const std::function<void()>* work = nullptr;
  std::exception_ptr thrown;
};

void* run_work(void* argument) {
  auto* run = static_cast<Run*>(argument);
  try {
    (*run->work)();
  } catch (...) {
    // An exception must not leave the thread's start function, so it is stored here and rethrown
    // by the caller after the join.
    run->thrown = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes); error != 0) {
    return std::unexpected("cannot start a thread: " + std::system_category().message(error));
  }
  int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
  // `run` lives in this frame; the join below keeps the frame alive for as long as the thread can
  // touch it.
  Run run{&work, nullptr};
  pthread_t thread{};
  if (error == 0) error = ::pthread_create(&thread, &attributes, run_work, &run);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return std::unexpected("cannot start a thread: " + std::system_category().message(error));
  ::pthread_join(thread, nullptr);
  if (run.thrown) std::rethrow_exception(run.thrown);
  return {};
}

}  // namespace velno::platform
