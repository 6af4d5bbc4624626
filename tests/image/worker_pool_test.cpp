// The worker pool: every piece runs once, callers share the threads, and a
// failing piece is rethrown to its caller after the others are done.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "image/worker_pool.hpp"

namespace velno {
namespace {

TEST(WorkerPool, RunsEveryPieceOnce) {
  for (const std::size_t threads : {0u, 1u, 3u}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.concurrency(), threads + 1);
    for (const std::size_t count : {0u, 1u, 2u, 97u}) {
      std::vector<std::atomic<int>> calls(count);
      pool.run(count, [&](std::size_t i) { ++calls[i]; });
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(calls[i], 1) << threads << " " << count << " " << i;
    }
  }
}

TEST(WorkerPool, PiecesRunOnSeveralThreads) {
  WorkerPool pool(3);
  std::mutex mutex;
  std::set<std::thread::id> seen;
  std::atomic<int> waiting{0};
  // Each piece waits until all four have started, which only four threads can do.
  pool.run(4, [&](std::size_t) {
    {
      std::lock_guard lock(mutex);
      seen.insert(std::this_thread::get_id());
    }
    ++waiting;
    while (waiting < 4) std::this_thread::yield();
  });
  EXPECT_EQ(seen.size(), 4u);
}

TEST(WorkerPool, CallersShareTheThreads) {
  WorkerPool pool(2);
  std::atomic<int> total{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round)
        pool.run(9, [&](std::size_t i) { total += static_cast<int>(i) + 1; });
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(total, 6 * 50 * 45);
}

TEST(WorkerPool, AFailureIsRethrownAfterThePiecesEnd) {
  WorkerPool pool(3);
  std::atomic<int> finished{0};
  EXPECT_THROW(pool.run(20,
                        [&](std::size_t i) {
                          if (i == 5) throw std::runtime_error("piece 5");
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          ++finished;
                        }),
               std::runtime_error);
  EXPECT_EQ(finished, 19);
  // The pool still works afterwards.
  std::atomic<int> again{0};
  pool.run(10, [&](std::size_t) { ++again; });
  EXPECT_EQ(again, 10);
}

TEST(WorkerPool, TheSharedPoolFitsTheProcessors) {
  EXPECT_GE(available_processors(), 1u);
  EXPECT_EQ(shared_worker_pool().concurrency(), available_processors());
  EXPECT_EQ(&shared_worker_pool(), &shared_worker_pool());
}

}  // namespace
}  // namespace velno
