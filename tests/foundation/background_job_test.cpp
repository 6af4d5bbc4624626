/*
 * Tests start_background_job, which runs a work function on its own thread and passes its outcome
 * to a done function. That function builds a UserEvent pushed through the EventQueue proxy. Thrown
 * exceptions become failure messages by type, and a failed thread start queues the failure on the
 * caller's thread. Tests poll the queue.
 */
#include "app/background_job.hpp"

#include <chrono>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace velno {
namespace {

// Waits for the job's done event; the job runs on its own thread.
std::optional<JobResult> wait_done(EventQueue& queue) {
  // Polling is bounded at 10 seconds; a timeout yields nullopt, which then fails the comparison
  // with the expected result.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (auto event = queue.pop()) return std::get<ev::ExportImagesDone>(*event).result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

UserEvent to_done(JobOutcome<std::string> outcome) {
  // A value becomes an ok result carrying it as text; a failure passes its Message through
  // unchanged.
  return ev::ExportImagesDone{outcome ? JobResult{true, Message::of_text(*outcome)} : JobResult{false, outcome.error()}};
}

// One case covers each way the work can end: a value, its own failure, bad_alloc, a std::exception
// and a non-exception throw. Each should map to the listed JobResult.
TEST(BackgroundJob, EveryEndBecomesOneDoneEvent) {
  using Work = std::function<JobOutcome<std::string>()>;
  const struct {
    const char* what;
    Work work;
    JobResult done;
  } cases[] = {
      {"value", [] { return JobOutcome<std::string>("written"); }, {true, Message::of_text("written")}},
      {"own failure", [] { return JobOutcome<std::string>(std::unexpect, Message::of_text("保存に失敗しました: x")); },
       {false, Message::of_text("保存に失敗しました: x")}},
      {"allocation failure", []() -> JobOutcome<std::string> { throw std::bad_alloc(); },
       {false, Message("detail.out_of_memory")}},
      {"exception", []() -> JobOutcome<std::string> { throw std::runtime_error("disk on fire"); },
       {false, Message::unexpected("disk on fire")}},
      {"anything else", []() -> JobOutcome<std::string> { throw 7; }, {false, Message::unexpected(std::string(kJobUnknownFailure))}},
  };
  for (const auto& c : cases) {
    auto queue = EventQueue::create({});
    start_background_job(queue->proxy(), c.work, to_done);
    EXPECT_EQ(wait_done(*queue), c.done) << c.what;
    // This gives a duplicate event time to arrive, so the empty pop below means exactly one was
    // sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(queue->pop().has_value()) << c.what << ": exactly one done event";
  }
}

TEST(BackgroundJob, ThreadThatCannotStartIsAFailure) {
  auto queue = EventQueue::create({});
  bool ran = false;
  // This thread starter throws as a failed thread creation does, so the work never runs.
  auto no_threads = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  start_background_job(
      queue->proxy(), [&ran] { ran = true; return JobOutcome<std::string>("x"); }, to_done, no_threads);
  // Queued before start_background_job returned, on the calling thread.
  auto event = queue->pop();
  ASSERT_TRUE(event.has_value());
  const JobResult& result = std::get<ev::ExportImagesDone>(*event).result;
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message.key, "detail.thread_not_started");
  EXPECT_TRUE(result.message.detail.starts_with("cannot start a thread: ")) << result.message;
  EXPECT_FALSE(ran);
}

TEST(BackgroundJob, DoneThatThrowsIsAskedAgainWithItsFailure) {
  auto queue = EventQueue::create({});
  int calls = 0;
  start_background_job(
      queue->proxy(), [] { return JobOutcome<std::string>("fine"); },
      [&calls](JobOutcome<std::string> outcome) -> UserEvent {
        // The first call throws bad_alloc. The expected out_of_memory result shows done was called
        // a second time with that failure.
        if (++calls == 1) throw std::bad_alloc();
        return to_done(std::move(outcome));
      });
  EXPECT_EQ(wait_done(*queue), (JobResult{false, Message("detail.out_of_memory")}));
}

TEST(BackgroundJob, AJobEndingAfterTheLoopIsGoneIsDropped) {
  auto queue = EventQueue::create({});
  std::atomic<bool> release{false}, finished{false};
  auto payload = std::make_shared<int>(1);
  std::weak_ptr<int> watch = payload;
  start_background_job(
      queue->proxy(),
      [&release, payload = std::move(payload)] {
        while (!release) std::this_thread::yield();
        return JobOutcome<std::string>("late");
      },
      [&finished](JobOutcome<std::string> outcome) {
        finished = true;
        return to_done(std::move(outcome));
      });
  // The queue is closed while the work is still spinning, so its done event arrives after the loop
  // is gone.
  queue->close();
  release = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watch.expired() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // The done function still runs; the closed queue just keeps its event, which the empty pop
  // confirms.
  EXPECT_TRUE(finished);
  EXPECT_TRUE(watch.expired()) << "the thread frees what it owns when it ends";
  EXPECT_FALSE(queue->pop().has_value());
}

}  // namespace
}  // namespace velno
