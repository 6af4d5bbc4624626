#include "platform/process_limits.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <system_error>

namespace velno::platform {
namespace {

constexpr int kArenas = 2;
// The stack of a thread started without a size of its own: the helpers'
// workers encode image bands and watch the clock, which need little.
constexpr std::size_t kThreadStack = std::size_t{2} << 20;

void (*g_last_word)(int) = nullptr;

void fatal_signal(int signal) {
  if (g_last_word != nullptr) g_last_word(signal);
  // SA_RESETHAND restored the default action: the signal ends the process
  // once the handler returns (a fault repeats), or raise() ends it now.
  ::raise(signal);
}

}  // namespace

std::expected<void, std::string> limit_address_space(std::uint64_t bytes) {
  // Each of the allocator's per-thread arenas reserves 64 MB of address
  // space it may never use; a few shared arenas keep the space in step with
  // what is used, whatever the number of processors and threads.
  ::mallopt(M_ARENA_MAX, kArenas);
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    if (::pthread_attr_setstacksize(&attributes, kThreadStack) == 0) ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
  }
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    return std::unexpected("cannot limit the address space: " + std::system_category().message(errno));
  }
  return {};
}

std::optional<MemoryInUse> memory_in_use() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 128> text{};
  const ssize_t got = ::read(fd, text.data(), text.size() - 1);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  // "size resident shared text lib data dt", in pages.
  std::array<std::uint64_t, 2> pages{};
  std::size_t at = 0;
  for (std::uint64_t& value : pages) {
    while (at < static_cast<std::size_t>(got) && text[at] == ' ') ++at;
    if (at >= static_cast<std::size_t>(got) || text[at] < '0' || text[at] > '9') return std::nullopt;
    while (at < static_cast<std::size_t>(got) && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
      ++at;
    }
  }
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return MemoryInUse{pages[0] * page, pages[1] * page};
}

void on_fatal_signal(void (*last_word)(int signal)) {
  g_last_word = last_word;
  // A stack of its own: the fault may be a stack overflow.
  static std::array<char, 64 * 1024> stack;
  stack_t alternate{};
  alternate.ss_sp = stack.data();
  alternate.ss_size = stack.size();
  ::sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = fatal_signal;
  action.sa_flags = static_cast<int>(SA_ONSTACK | SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) {
    ::sigaction(signal, &action, nullptr);
  }
}

void end_process_after(unsigned seconds) { ::alarm(seconds); }

}  // namespace velno::platform
