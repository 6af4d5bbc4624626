#pragma once
// The page helper's side of the background jobs' calls: each is made
// with the in-process jobs, what it learns on the way is told to the program
// (a page's facts, a document's page count, progress) and the program's
// answers are read, and its result is sent back (a document operation's new
// document as the result's body).
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/message_channel.hpp"
#include "platform/shared_memory_buffer.hpp"

namespace velno {

// Sets the helper's own stop for the job being served from a time limit.
using TimeLimit = std::function<void(std::chrono::milliseconds limit)>;

struct JobCallLimits {
  // The program's time limit per page; a document operation's grows from it.
  std::chrono::milliseconds page_limit{0};
  // The stack of the thread a document operation runs on.
  std::uint64_t operation_stack = 0;
};

// Serves the call whose request is `request`; false when the channel failed.
// A document operation's time limit grows from the page limit with its page
// count, as the program's does, and `backstop` is told the new limit.
// `kept_target` is the page buffer the program sent last, still mapped: a
// page drawn into the same buffer again uses that mapping (mapping a 300 dpi
// page's buffer in and taking it down again cost some 5 ms a page); another
// buffer replaces it.
bool serve_job_call(const platform::MessageChannel& channel, platform::ChannelMessage request,
                    const JobCallLimits& limits, const TimeLimit& backstop,
                    platform::SharedMemoryBuffer& kept_target);

}  // namespace velno
