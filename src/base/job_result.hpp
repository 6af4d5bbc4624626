#pragma once
// What a worker thread's job ends with: whether it did what was asked, and the
// message to show.
#include "base/message.hpp"

namespace velno {

struct JobResult {
  bool ok = false;
  Message message;
  bool operator==(const JobResult&) const = default;
};

}  // namespace velno
