#pragma once
// How much memory the system could give this process now without swapping
// or ending a process: the kernel's own estimate (MemAvailable). Linux hands
// out large allocations that it cannot back and ends the process when they
// are touched, so a large buffer is checked against this first.
#include <cstdint>
#include <optional>

namespace velno::platform {

// None when the system does not say.
std::optional<std::uint64_t> available_memory_bytes();

}  // namespace velno::platform
