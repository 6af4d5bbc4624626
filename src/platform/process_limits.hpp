#pragma once
// What a helper process of ours does to itself so that no single task can
// take the machine with it: a ceiling on its address space, a look at its
// own memory, and a last word before a fatal signal ends it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace velno::platform {

// Sets the address-space limit of this process (RLIMIT_AS) to `bytes`, and
// keeps the memory allocator from reserving address space per thread and
// the threads started later without a stack size of their own from taking
// 8 MB each (they get 2 MB: one worker a processor would otherwise make the
// space a process needs grow with the machine).
std::expected<void, std::string> limit_address_space(std::uint64_t bytes);

// This process's address space (VmSize) and resident memory (VmRSS) in
// bytes, read from /proc/self/statm. Safe to call in a signal handler.
struct MemoryInUse {
  std::uint64_t address_space = 0;
  std::uint64_t resident = 0;
};
std::optional<MemoryInUse> memory_in_use();

// Calls `last_word` with the signal's number, on a stack of its own, when
// this process receives a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP); the signal then ends the process as it would have. The
// function may only do what is safe in a signal handler.
void on_fatal_signal(void (*last_word)(int signal));

// Ends this process by SIGALRM after `seconds` unless called again first
// (0 cancels).
void end_process_after(unsigned seconds);

}  // namespace velno::platform
