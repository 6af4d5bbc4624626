/*
 * Counts the running jobs of each kind, using shared tokens. The last token released wakes anyone
 * in wait_until_none and then runs on_none_.
 */
#include "app/running_jobs.hpp"

namespace velno {

std::shared_ptr<void> RunningJobs::enter(Kind kind) {
  const auto index = static_cast<std::size_t>(kind);
  {
    const std::lock_guard lock(mutex_);
    ++counts_[index];
  }
  // Each token is a null pointer whose deleter undoes the count. The deleter holds a reference to
  // this object, so the object must be owned by a shared_ptr and outlives every token.
  return std::shared_ptr<void>(nullptr, [jobs = shared_from_this(), index](void*) {
    std::function<void()> call;
    {
      const std::lock_guard lock(jobs->mutex_);
      --jobs->counts_[index];
      // The callback is copied under the lock but called after the lock is released, so it may
      // call back into this object without deadlocking.
      if (jobs->counts_[0] + jobs->counts_[1] == 0) call = jobs->on_none_;
    }
    jobs->none_.notify_all();
    if (call) call();
  });
}

std::size_t RunningJobs::count() const {
  const std::lock_guard lock(mutex_);
  return counts_[0] + counts_[1];
}

std::size_t RunningJobs::count(Kind kind) const {
  const std::lock_guard lock(mutex_);
  return counts_[static_cast<std::size_t>(kind)];
}

void RunningJobs::wait_until_none() const {
  std::unique_lock lock(mutex_);
  none_.wait(lock, [this] { return counts_[0] + counts_[1] == 0; });
}

void RunningJobs::on_none(std::function<void()> call) {
  const std::lock_guard lock(mutex_);
  on_none_ = std::move(call);
}

}  // namespace velno
