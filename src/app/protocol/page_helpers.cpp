/*
 * Runs page jobs in helper child processes, one helper per slot and one thread per slot. submit
 * queues a job under the shared mutex and adds a slot when waiting jobs outnumber free slots, up
 * to max_helpers. Slot threads take jobs in order, run them without holding the lock, and call
 * their done callback. run sends the job and its document over the slot's channel, waits up to the
 * time limit, and turns each way the helper can fail into a HelperFailure, restarting the helper
 * for the next job.
 */
#include "app/protocol/page_helpers.hpp"

#include <signal.h>
#include <string.h>
#include <sys/socket.h>

#include <optional>
#include <system_error>
#include <utility>

#include "app/protocol/page_job_wire.hpp"
#include "platform/child_process.hpp"
#include "platform/known_folders.hpp"
#include "platform/message_channel.hpp"
#include "render_helper/render_helper.hpp"

namespace velno {
namespace {

HelperOutcome failure(HelperFailure::Kind kind, std::string detail) {
  return std::unexpected(HelperFailure{kind, std::move(detail)});
}

std::string signal_name(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

// A helper that ended without an answer: past its memory limit when it says
// so in its exit status, or when the system killed it (the kernel's
// out-of-memory killer sends SIGKILL; the page server only kills helpers
// it has given up on).
HelperOutcome ended_without_answer(const platform::ChildExit& exit) {
  if (!exit.signalled && exit.code == kHelperExitMemory) {
    return failure(HelperFailure::Kind::out_of_memory, "the page helper ran out of memory");
  }
  if (exit.signalled && exit.code == SIGKILL) {
    return failure(HelperFailure::Kind::out_of_memory, "the page helper was killed by the system");
  }
  if (exit.signalled) {
    return failure(HelperFailure::Kind::crashed, "the page helper ended by " + signal_name(exit.code));
  }
  return failure(HelperFailure::Kind::crashed,
                 "the page helper ended with status " + std::to_string(exit.code));
}

}  // namespace

std::filesystem::path helper_program_beside_executable() {
  return platform::program_folder().value_or(".") / kHelperProgramName;
}

struct PageHelpers::Slot {
  std::thread thread;
  // Used by the slot's own thread only.
  std::optional<platform::ChildProcess> process;
  platform::MessageChannel channel;
  // Under the helpers' lock: the channel, for a stop to shut it down.
  int channel_fd = -1;
};

PageHelpers::PageHelpers(PageHelperSetup setup) : setup_(std::move(setup)) {
  const std::lock_guard lock(mutex_);
  add_slot();
}

PageHelpers::~PageHelpers() {
  std::deque<Waiting> left;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // A helper busy with a job sees its channel close and ends; its slot's
    // thread sees the same and stops.
    for (const auto& slot : slots_) {
      if (slot->channel_fd >= 0) ::shutdown(slot->channel_fd, SHUT_RDWR);
    }
    // Waiting jobs are taken out under the lock and failed after it is released, so their
    // callbacks run without the helpers' lock.
    left.swap(waiting_);
  }
  work_.notify_all();
  for (Waiting& waiting : left) {
    waiting.done(failure(HelperFailure::Kind::not_started, "the page helpers were stopped"));
  }
  // Joining happens outside the lock because each slot thread must take the lock to see stopping_
  // and again to end its helper.
  for (const auto& slot : slots_) slot->thread.join();
}

// Called with mutex_ held. The Slot sits behind a unique_ptr, so its address, captured by
// reference in its thread, stays valid as slots_ grows.
void PageHelpers::add_slot() {
  auto slot = std::make_unique<Slot>();
  Slot& added = *slot;
  slots_.push_back(std::move(slot));
  ++free_slots_;
  added.thread = std::thread([this, &added] { serve(added); });
}

void PageHelpers::submit(PageJob job, HelperDocument document, HelperDone done) {
  {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      done(failure(HelperFailure::Kind::not_started, "the page helpers were stopped"));
      return;
    }
    waiting_.push_back(Waiting{std::move(job), std::move(document), std::move(done)});
    // A helper is added only when a job would otherwise wait: with one busy slot (no free slot)
    // and one waiting job, 1 > 0 adds a slot if max_helpers allows.
    if (waiting_.size() > free_slots_ && slots_.size() < setup_.max_helpers) add_slot();
  }
  work_.notify_one();
}

namespace {

// Starting and ending the helper of one slot.
class SlotProcess {
 public:
  // Works on a slot's members by reference, so the SlotProcess objects of serve and run for one
  // slot see the same process and channel.
  SlotProcess(const PageHelperSetup& setup, std::mutex& mutex, const bool& stopping,
              std::optional<platform::ChildProcess>& process, platform::MessageChannel& channel,
              int& channel_fd)
      : setup_(setup), mutex_(mutex), stopping_(stopping), process_(process), channel_(channel),
        channel_fd_(channel_fd) {}

  std::expected<void, std::string> start() {
    auto ends = platform::MessageChannel::pair();
    if (!ends) return std::unexpected(ends.error());
    // The helper gets the memory limit in bytes, the time limit in milliseconds, and the other end
    // of the channel as its descriptor.
    auto child = platform::ChildProcess::start(
        setup_.program,
        {"--memory", std::to_string(setup_.memory_bytes), "--time", std::to_string(setup_.wall_time.count())},
        ends->second.fd());
    if (!child) return std::unexpected(child.error());
    // The channel is stored under the lock, so a stop either finds it and shuts it down, or has
    // already set stopping_ and this start is dropped.
    const std::lock_guard lock(mutex_);
    if (stopping_) return std::unexpected("the page helpers were stopped");  // the child ends with the channel
    process_ = std::move(*child);
    channel_ = std::move(ends->first);
    channel_fd_ = channel_.fd();
    return {};
  }

  // Ends the helper (killing it when `kill`), then the exit it ended with.
  platform::ChildExit end(bool kill) {
    {
      const std::lock_guard lock(mutex_);
      // The descriptor is cleared under the lock before the channel is closed, so a stop never
      // shuts down a descriptor this slot has let go.
      channel_fd_ = -1;
      channel_ = platform::MessageChannel();
    }
    platform::ChildExit exit;
    if (process_) exit = kill ? process_->kill() : process_->wait();
    process_.reset();
    return exit;
  }

  // After a failed job: a fresh helper for the next one.
  void restart(bool kill) {
    end(kill);
    [[maybe_unused]] auto started = start();
  }

  bool running() const { return process_.has_value(); }

 private:
  const PageHelperSetup& setup_;
  std::mutex& mutex_;
  const bool& stopping_;
  std::optional<platform::ChildProcess>& process_;
  platform::MessageChannel& channel_;
  int& channel_fd_;
};

}  // namespace

void PageHelpers::serve(Slot& slot) {
  SlotProcess process(setup_, mutex_, stopping_, slot.process, slot.channel, slot.channel_fd);
  // A failed start is not reported here; run starts a helper before a job when none is running.
  [[maybe_unused]] auto started = process.start();
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) break;
    Waiting waiting = std::move(waiting_.front());
    waiting_.pop_front();
    // free_slots_ counts idle slots for submit's decision to add one; it drops before the job runs
    // and comes back after done returns.
    --free_slots_;
    lock.unlock();
    waiting.done(run(slot, waiting));
    lock.lock();
    ++free_slots_;
  }
  lock.unlock();
  process.end(true);
}

HelperOutcome PageHelpers::run(Slot& slot, const Waiting& waiting) {
  SlotProcess process(setup_, mutex_, stopping_, slot.process, slot.channel, slot.channel_fd);
  HelperJob job{waiting.job, std::nullopt};
  int document_fd = -1;
  if (const auto* path = std::get_if<std::filesystem::path>(&waiting.document)) {
    job.path = *path;
  } else {
    document_fd = std::get<std::shared_ptr<const platform::SealedMemoryFile>>(waiting.document)->fd();
  }
  const std::vector<std::uint8_t> head = encode_helper_job(job);

  // A helper that ended while it waited (or never started) gives way to a
  // fresh one before the job is given up.
  std::expected<void, std::string> sent = std::unexpected("no page helper");
  // Two tries: the first uses the running helper, starting one if there is none; the second always
  // replaces the helper that the first send failed on.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!process.running() || attempt > 0) {
      process.end(true);
      if (auto started = process.start(); !started) {
        return failure(HelperFailure::Kind::not_started, "the page helper cannot be started: " + started.error());
      }
    }
    sent = slot.channel.send(head, {}, document_fd);
  }
  if (!sent) {
    process.restart(true);
    return failure(HelperFailure::Kind::crashed, "the page helper cannot be reached: " + sent.error());
  }

  auto message = slot.channel.receive(std::chrono::steady_clock::now() + setup_.wall_time);
  if (!message) {
    if (message.error().kind == platform::ReceiveError::Kind::timed_out) {
      process.restart(true);
      return failure(HelperFailure::Kind::timed_out, "no answer within the time limit");
    }
    // Any other receive failure is taken to mean the helper ended: it is waited for, not killed,
    // so its exit status can tell running out of memory from a crash.
    const platform::ChildExit exit = process.end(false);
    [[maybe_unused]] auto started = process.start();
    return ended_without_answer(exit);
  }
  auto reply = decode_helper_reply(message->head, std::move(message->body));
  if (!reply) {
    process.restart(true);
    return failure(HelperFailure::Kind::crashed, "the page helper answered with " + reply.error());
  }
  switch (reply->kind) {
    case HelperMessageKind::out_of_memory:
      process.restart(true);
      return failure(HelperFailure::Kind::out_of_memory, "the page helper ran out of memory");
    case HelperMessageKind::crashed:
      // The helper reported its own crash, so it is waited for instead of killed.
      process.restart(false);
      return failure(HelperFailure::Kind::crashed, "the page helper ended by " + signal_name(reply->signal));
    default:
      return std::move(reply->answer);
  }
}

}  // namespace velno
