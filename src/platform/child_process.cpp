/*
 * Starts a program with posix_spawn. The child gets the given channel as descriptor 3, keeps
 * descriptors 0 to 2, and has 4 and above closed. The ChildProcess value then owns the child until
 * it is reaped. A move hands ownership over. Destroying or overwriting an owner whose child still
 * runs kills and reaps that child, so no owned child is left unwaited.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace velno::platform {
namespace {

constexpr int kChannelFd = 3;

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(const std::filesystem::path& program,
                                                             const std::vector<std::string>& arguments,
                                                             int channel_fd) {
  // argv points into `texts`, so `texts` must stay alive and unchanged until posix_spawn returns.
  std::vector<std::string> texts;
  texts.push_back(program.string());
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The channel must not already be descriptor 3: dup2 onto itself would
  // leave it closed on exec.
  UniqueFd moved;
  if (channel_fd == kChannelFd) {
    // The copy is numbered 4 or above and is close-on-exec, so in the child it is dup2'd onto 3
    // and then closed. `moved` closes it in the parent on return.
    moved.reset(::fcntl(channel_fd, F_DUPFD_CLOEXEC, kChannelFd + 1));
    if (!moved) return std::unexpected("cannot hand over the channel: " + std::system_category().message(errno));
    channel_fd = moved.get();
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel_fd, kChannelFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal dispositions and an empty mask,
  // whatever the parent's threads have set.
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // The path is used as given, with no PATH search, and the failure comes back as the return value
  // rather than in errno.
  const int error = ::posix_spawn(&pid, texts.front().c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return std::unexpected(program.string() + ": " + std::system_category().message(error));
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ended_(other.ended_), exit_(other.exit_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child this object still owns is killed and reaped before it takes the other's.
    if (pid_ > 0 && !ended_) kill();
    pid_ = std::exchange(other.pid_, -1);
    ended_ = other.ended_;
    exit_ = other.exit_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) kill();
}

ChildExit ChildProcess::kill() {
  if (pid_ > 0 && !ended_) ::kill(pid_, SIGKILL);
  return wait();
}

ChildExit ChildProcess::wait() {
  if (pid_ <= 0 || ended_) return exit_;
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  // Set even when waitpid fails, which leaves exit_ at its default of not signalled with code 0,
  // so a child is never waited for twice.
  ended_ = true;
  if (got == pid_ && WIFSIGNALED(status)) {
    exit_ = ChildExit{true, WTERMSIG(status)};
  } else if (got == pid_ && WIFEXITED(status)) {
    exit_ = ChildExit{false, WEXITSTATUS(status)};
  }
  return exit_;
}

}  // namespace velno::platform
