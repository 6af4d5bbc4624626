#pragma once
// The document jobs still running, for the program's end: it waits for them,
// so that a save or an extraction it started is written whole rather than
// left as a temporary file beside its target.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace velno {

class RunningJobs : public std::enable_shared_from_this<RunningJobs> {
 public:
  // Counts one job more until the returned token and all its copies are gone.
  std::shared_ptr<void> enter();
  std::size_t count() const;
  // Returns once no token is left.
  void wait_until_none() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable none_;
  std::size_t count_ = 0;
};

}  // namespace velno
