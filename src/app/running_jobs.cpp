#include "app/running_jobs.hpp"

namespace velno {

std::shared_ptr<void> RunningJobs::enter() {
  {
    const std::lock_guard lock(mutex_);
    ++count_;
  }
  return std::shared_ptr<void>(nullptr, [jobs = shared_from_this()](void*) {
    std::function<void()> call;
    {
      const std::lock_guard lock(jobs->mutex_);
      if (--jobs->count_ == 0) call = jobs->on_none_;
    }
    jobs->none_.notify_all();
    if (call) call();
  });
}

std::size_t RunningJobs::count() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

void RunningJobs::wait_until_none() const {
  std::unique_lock lock(mutex_);
  none_.wait(lock, [this] { return count_ == 0; });
}

void RunningJobs::on_none(std::function<void()> call) {
  const std::lock_guard lock(mutex_);
  on_none_ = std::move(call);
}

}  // namespace velno
