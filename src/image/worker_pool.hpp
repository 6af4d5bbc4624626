#pragma once
// A small pool of threads kept for the life of the process, for work that is
// split into independent pieces (the bands of a PNG image). The calling
// thread works too, so a pool for n processors holds n - 1 threads.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velno {

class WorkerPool {
 public:
  // `threads` threads besides the callers; 0 runs everything on the caller.
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // How many pieces run at once for one caller: the threads and the caller.
  std::size_t concurrency() const { return threads_.size() + 1; }

  // Calls work(i) once for every i in [0, count), on the pool's threads and
  // the calling thread, and returns when every call has returned. Several
  // callers may run at once; their pieces share the threads. When calls
  // throw, the first exception is rethrown here after all calls are done.
  void run(std::size_t count, const std::function<void(std::size_t)>& work);

 private:
  struct Batch;
  void serve();
  // Takes the next piece of the oldest batch with pieces left; the lock is held.
  bool claim(Batch*& batch, std::size_t& index);
  void finish(Batch& batch, std::size_t index);

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_done_;
  std::deque<Batch*> batches_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The processors this process may run on (its affinity mask), at least 1.
std::size_t available_processors();

// The process-wide pool: available_processors() - 1 threads, started on first
// use and never stopped (the process ends with them waiting).
WorkerPool& shared_worker_pool();

}  // namespace velno
