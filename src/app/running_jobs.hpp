#pragma once
// The jobs still writing one of the user's files (a save, an extraction, a
// merge, an export), for the program's end: a close waits for them, so that
// every file they write is written whole rather than left as a temporary
// file beside its target.
#include <condition_variable>
#include <cstddef>
#include <functional>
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
  // Called, on the thread that let go of the last token, each time none is
  // left; it must not block (it posts an event to the loop).
  void on_none(std::function<void()> call);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable none_;
  std::size_t count_ = 0;
  std::function<void()> on_none_;
};

}  // namespace velno
