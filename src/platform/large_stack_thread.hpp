#pragma once
// Work run on a thread of its own with a stack of a chosen size, for work
// whose recursion may go deep (a library following a long chain of objects).
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace velno::platform {

// Runs `work` on a new thread whose stack holds `stack_bytes`, and returns
// once it has ended; what `work` throws is thrown here. An error when no
// such thread can be started (then `work` has not run).
std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace velno::platform
