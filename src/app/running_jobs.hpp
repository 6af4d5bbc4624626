#pragma once
// The jobs still writing one of the user's files (a save, an extraction, a
// merge, an export) or sending a print to the printer, for the program's
// end: a close waits for them, so that every file they write is written
// whole rather than left as a temporary file beside its target, and every
// print the user started reaches the printer whole.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace velno {

class RunningJobs : public std::enable_shared_from_this<RunningJobs> {
 public:
  enum class Kind { file, print };

  // Counts one job more until the returned token and all its copies are gone.
  std::shared_ptr<void> enter(Kind kind = Kind::file);
  std::size_t count() const;
  std::size_t count(Kind kind) const;
  // Returns once no token is left.
  void wait_until_none() const;
  // Called, on the thread that let go of the last token, each time none is
  // left; it must not block (it posts an event to the loop).
  void on_none(std::function<void()> call);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable none_;
  std::array<std::size_t, 2> counts_{};
  std::function<void()> on_none_;
};

}  // namespace velno
