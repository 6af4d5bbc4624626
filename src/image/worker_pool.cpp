/*
 * Runs batches of numbered pieces on a fixed set of threads plus the caller. run queues a Batch
 * that lives on its own stack. The pool threads (serve, via claim) and the caller take that
 * batch's next index under mutex_. finish runs each piece unlocked, then counts it done and keeps
 * the first exception. run returns only once done reaches count, so no thread touches a Batch
 * after that.
 */
#include "image/worker_pool.hpp"

#include <sched.h>

#include <exception>

namespace velno {

// Shared by every thread working on one run call; all fields but work are read and written only
// under mutex_.
struct WorkerPool::Batch {
  const std::function<void(std::size_t)>* work = nullptr;
  std::size_t count = 0;
  std::size_t next = 0;  // the next piece to hand out
  std::size_t done = 0;  // pieces whose call has returned
  std::exception_ptr failure;
};

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::claim(Batch*& batch, std::size_t& index) {
  while (!batches_.empty()) {
    Batch* front = batches_.front();
    if (front->next < front->count) {
      batch = front;
      index = front->next++;
      if (front->next == front->count) batches_.pop_front();
      return true;
    }
    batches_.pop_front();
  }
  return false;
}

void WorkerPool::finish(Batch& batch, std::size_t index) {
  std::exception_ptr failure;
  try {
    (*batch.work)(index);
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  if (failure && !batch.failure) batch.failure = failure;
  // The batch lives on its caller's stack: it is touched only under the lock,
  // and the caller leaves only once it has seen the last piece done.
  if (++batch.done == batch.count) batch_done_.notify_all();
}

void WorkerPool::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    Batch* batch = nullptr;
    std::size_t index = 0;
    // stopping_ is tested first, so once the destructor sets it a thread exits without claiming
    // further pieces, even of batches still queued.
    work_ready_.wait(lock, [&] { return stopping_ || claim(batch, index); });
    if (batch == nullptr) return;  // stopping, nothing claimed
    lock.unlock();
    finish(*batch, index);
    lock.lock();
  }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  Batch batch;
  batch.work = &work;
  batch.count = count;
  if (count > 1 && !threads_.empty()) {
    {
      std::lock_guard lock(mutex_);
      batches_.push_back(&batch);
    }
    // With two pieces the caller takes one, so waking a single thread is enough for the other.
    if (count == 2) {
      work_ready_.notify_one();
    } else {
      work_ready_.notify_all();
    }
  }
  // The caller takes pieces of its own batch until none are left.
  while (true) {
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      if (batch.next == batch.count) break;
      index = batch.next++;
      // Taking the last piece here can leave the batch queued; erasing it keeps claim from later
      // reading a Batch gone from the stack.
      if (batch.next == batch.count && !batches_.empty()) {
        for (auto it = batches_.begin(); it != batches_.end(); ++it) {
          if (*it == &batch) {
            batches_.erase(it);
            break;
          }
        }
      }
    }
    finish(batch, index);
  }
  std::unique_lock lock(mutex_);
  batch_done_.wait(lock, [&] { return batch.done == batch.count; });
  if (batch.failure) std::rethrow_exception(batch.failure);
}

std::size_t available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

WorkerPool& shared_worker_pool() {
  // Never deleted, so the destructor's joins never run at exit; available_processors() is at least
  // 1, so the pool has at least 0 threads.
  static WorkerPool* const pool = new WorkerPool(available_processors() - 1);
  return *pool;
}

}  // namespace velno
