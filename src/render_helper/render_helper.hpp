#pragma once
// The page helper process: it runs the program's PDFium work (the page
// server's routes and the background jobs' calls), one job at a time, for
// the program that started it, and keeps no document between jobs. It limits its own memory; it ends at once when the program closes
// the channel, and by itself when a job outlives the program's time limit by
// far (the program ends it sooner).
#include <chrono>
#include <cstdint>

#include "helper_wire/helper_channel.hpp"
#include "platform/message_channel.hpp"

namespace velno {

struct RenderHelperLimits {
  // The address space (resident memory under the sanitizers, whose shadow
  // memory makes an address-space limit meaningless) past which the helper
  // ends with its last word.
  std::uint64_t memory_bytes = 0;
  // The program's time limit per job; the helper's own stop comes later.
  std::chrono::milliseconds wall_time{0};
  // The stack of the thread a document operation runs on.
  std::uint64_t operation_stack = kOperationStack;
};

// Serves jobs on `channel` until the program closes it; the exit status.
int serve_page_jobs(platform::MessageChannel channel, const RenderHelperLimits& limits);

}  // namespace velno
