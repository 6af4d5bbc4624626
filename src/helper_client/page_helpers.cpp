#include "helper_client/page_helpers.hpp"

#include <signal.h>
#include <string.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "helper_wire/page_job_wire.hpp"
#include "platform/child_process.hpp"
#include "platform/known_folders.hpp"
#include "platform/message_channel.hpp"

namespace velno {
namespace {

// The words of a job that came after the helpers were stopped.
constexpr std::string_view kHelpersStopped = "the page helpers were stopped";

HelperFailure failure(HelperFailure::Kind kind, std::string detail) {
  return HelperFailure{kind, std::move(detail)};
}

std::string signal_name(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

// A helper that ended without an answer: past its memory limit when it says
// so in its exit status, or when the system killed it (the kernel's
// out-of-memory killer sends SIGKILL; the page server only kills helpers
// it has given up on).
HelperFailure ended_without_answer(const platform::ChildExit& exit) {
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

// The page server's job: one request of a PDFium route, answered at once.
class PageRouteTask final : public HelperTask {
 public:
  PageRouteTask(PageJob job, HelperDocument document, HelperDone done)
      : job_(std::move(job)), document_(std::move(document)), done_(std::move(done)) {}

  HelperMessage first_message() override {
    HelperJob job{job_, std::nullopt};
    int document_fd = -1;
    if (const auto* path = std::get_if<std::filesystem::path>(&document_)) {
      job.path = *path;
    } else {
      document_fd = std::get<std::shared_ptr<const platform::SealedMemoryFile>>(document_)->fd();
    }
    return HelperMessage{encode_helper_job(job), {}, document_fd};
  }

  HelperStep on_message(platform::ChannelMessage message) override {
    auto reply = decode_helper_reply(message.head, std::move(message.body));
    if (!reply || reply->kind != HelperMessageKind::answer) {
      return HelperStep::damaged_message(reply ? "a last word out of place" : reply.error());
    }
    done_(std::move(reply->answer));
    return HelperStep::finish();
  }

  void on_failure(HelperFailure failure) override { done_(std::unexpected(std::move(failure))); }

 private:
  PageJob job_;
  HelperDocument document_;
  HelperDone done_;
};

bool is_last_word(std::span<const std::uint8_t> head) {
  const std::optional<HelperMessageKind> kind = head_kind(head);
  return kind == HelperMessageKind::out_of_memory || kind == HelperMessageKind::crashed;
}

}  // namespace

Message helper_failure_message(const HelperFailure& failure) {
  switch (failure.kind) {
    case HelperFailure::Kind::timed_out:
      return Message("rt.render_timed_out");
    case HelperFailure::Kind::out_of_memory:
      return Message("rt.render_out_of_memory");
    case HelperFailure::Kind::crashed:
      return Message("rt.render_crashed");
    case HelperFailure::Kind::not_started:
      break;
  }
  const bool stopped = failure.detail == kHelpersStopped;
  return Message("rt.pdfium_load_failed_detail")
      .with_message("detail", Message(stopped ? "detail.helper_stopped" : "detail.helper_not_started"))
      .with_detail(failure.detail);
}

std::uint64_t document_operation_memory_limit(std::uint64_t page_limit, std::uint64_t document_bytes,
                                              std::optional<std::uint64_t> available) {
  constexpr std::uint64_t kTimesTheBytes = 4;
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t grown =
      document_bytes > (most - page_limit) / kTimesTheBytes ? most : page_limit + kTimesTheBytes * document_bytes;
  if (!available) return grown;
  return std::min(grown, std::max(page_limit, *available));
}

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
  // The memory limit the running helper was started with.
  std::uint64_t memory_bytes = 0;
};

PageHelpers::PageHelpers(PageHelperSetup setup) : setup_(std::move(setup)) {
  const std::lock_guard lock(mutex_);
  if (setup_.start_at_once) add_slot();
}

PageHelpers::~PageHelpers() {
  stop();
  for (const auto& slot : slots_) slot->thread.join();
}

void PageHelpers::stop() {
  std::deque<std::unique_ptr<HelperTask>> left;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // A helper busy with a job sees its channel close and ends; its slot's
    // thread sees the same and stops.
    for (const auto& slot : slots_) {
      if (slot->channel_fd >= 0) ::shutdown(slot->channel_fd, SHUT_RDWR);
    }
    left.swap(waiting_);
  }
  work_.notify_all();
  for (const auto& task : left) {
    task->on_failure(failure(HelperFailure::Kind::not_started, std::string(kHelpersStopped)));
  }
}

void PageHelpers::start_first_helper() {
  const std::lock_guard lock(mutex_);
  if (slots_.empty() && !stopping_) add_slot();
}

void PageHelpers::add_slot() {
  auto slot = std::make_unique<Slot>();
  Slot& added = *slot;
  slots_.push_back(std::move(slot));
  ++free_slots_;
  added.thread = std::thread([this, &added] { serve(added); });
}

void PageHelpers::submit(PageJob job, HelperDocument document, HelperDone done) {
  submit(std::make_unique<PageRouteTask>(std::move(job), std::move(document), std::move(done)));
}

void PageHelpers::submit(std::unique_ptr<HelperTask> task) {
  {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      task->on_failure(failure(HelperFailure::Kind::not_started, std::string(kHelpersStopped)));
      return;
    }
    waiting_.push_back(std::move(task));
    if (waiting_.size() > free_slots_ && slots_.size() < setup_.max_helpers) add_slot();
  }
  work_.notify_one();
}

namespace {

// Starting and ending the helper of one slot.
class SlotProcess {
 public:
  // The slot's helper, its channel (`channel_fd` too, under `mutex`) and the
  // memory limit it was started with.
  struct Parts {
    std::optional<platform::ChildProcess>& process;
    platform::MessageChannel& channel;
    int& channel_fd;
    std::uint64_t& memory_bytes;
  };
  SlotProcess(const PageHelperSetup& setup, std::mutex& mutex, const bool& stopping, Parts slot)
      : setup_(setup), mutex_(mutex), stopping_(stopping), slot_(slot) {}

  // A helper with the pool's memory limit, or with `memory_bytes`.
  std::expected<void, std::string> start(std::optional<std::uint64_t> memory_bytes = std::nullopt) {
    const std::uint64_t memory = memory_bytes.value_or(setup_.memory_bytes);
    auto ends = platform::MessageChannel::pair();
    if (!ends) return std::unexpected(ends.error());
    auto child = platform::ChildProcess::start(setup_.program,
                                               {"--memory", std::to_string(memory), "--time",
                                                std::to_string(setup_.wall_time.count()), "--stack",
                                                std::to_string(setup_.operation_stack)},
                                               ends->second.fd());
    if (!child) return std::unexpected(child.error());
    const std::lock_guard lock(mutex_);
    if (stopping_) return std::unexpected(std::string(kHelpersStopped));  // the child ends with the channel
    slot_.process = std::move(*child);
    slot_.channel = std::move(ends->first);
    slot_.channel_fd = slot_.channel.fd();
    slot_.memory_bytes = memory;
    return {};
  }

  // Ends the helper (killing it when `kill`), then the exit it ended with.
  platform::ChildExit end(bool kill) {
    {
      const std::lock_guard lock(mutex_);
      slot_.channel_fd = -1;
      slot_.channel = platform::MessageChannel();
    }
    platform::ChildExit exit;
    if (slot_.process) exit = kill ? slot_.process->kill() : slot_.process->wait();
    slot_.process.reset();
    return exit;
  }

  // After a failed job: a fresh helper for the next one.
  void restart(bool kill) {
    end(kill);
    [[maybe_unused]] auto started = start();
  }

  bool running() const { return slot_.process.has_value(); }
  // Running with the pool's own memory limit.
  bool ordinary() const { return running() && slot_.memory_bytes == setup_.memory_bytes; }
  bool running_with(std::uint64_t memory_bytes) const {
    return running() && slot_.memory_bytes == memory_bytes;
  }

 private:
  const PageHelperSetup& setup_;
  std::mutex& mutex_;
  const bool& stopping_;
  Parts slot_;
};

// One task's exchange with the slot's helper, started for it when it needs
// one with another memory limit; the failure when it has no answer.
std::optional<HelperFailure> exchange(SlotProcess& process, const platform::MessageChannel& channel,
                                      HelperTask& task, std::optional<std::uint64_t> memory,
                                      const PageHelperSetup& setup_) {
  const HelperMessage first = task.first_message();

  // A helper that ended while it waited (or never started) gives way to a
  // fresh one before the job is given up; so does one with another memory
  // limit than the task's.
  std::expected<void, std::string> sent = std::unexpected("no page helper");
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!process.running_with(memory.value_or(setup_.memory_bytes)) || attempt > 0) {
      process.end(true);
      if (auto started = process.start(memory); !started) {
        return failure(HelperFailure::Kind::not_started, "the page helper cannot be started: " + started.error());
      }
    }
    sent = channel.send(first.head, first.body, first.fd);
  }
  if (!sent) {
    process.restart(true);
    return failure(HelperFailure::Kind::crashed, "the page helper cannot be reached: " + sent.error());
  }

  const auto started = std::chrono::steady_clock::now();
  auto deadline = started + setup_.wall_time;
  while (true) {
    auto message = channel.receive(deadline);
    if (!message) {
      if (message.error().kind == platform::ReceiveError::Kind::timed_out) {
        process.restart(true);
        return failure(HelperFailure::Kind::timed_out, "no answer within the time limit");
      }
      const platform::ChildExit exit = process.end(false);
      [[maybe_unused]] auto restarted = process.start();
      return ended_without_answer(exit);
    }
    if (is_last_word(message->head)) {
      auto word = decode_helper_reply(message->head, {});
      if (word && word->kind == HelperMessageKind::out_of_memory) {
        process.restart(true);
        return failure(HelperFailure::Kind::out_of_memory, "the page helper ran out of memory");
      }
      process.restart(!word);
      return failure(HelperFailure::Kind::crashed,
                     word ? "the page helper ended by " + signal_name(word->signal)
                          : "the page helper answered with " + word.error());
    }
    HelperStep step = task.on_message(std::move(*message));
    switch (step.kind) {
      case HelperStep::Kind::finished:
        return std::nullopt;
      case HelperStep::Kind::damaged:
        process.restart(true);
        return failure(HelperFailure::Kind::crashed, "the page helper answered with " + step.detail);
      case HelperStep::Kind::reply:
        if (auto replied = channel.send(step.reply.head, step.reply.body, step.reply.fd); !replied) {
          process.restart(true);
          return failure(HelperFailure::Kind::crashed, "the page helper cannot be reached: " + replied.error());
        }
        break;
      case HelperStep::Kind::wait:
        break;
    }
    if (step.time_limit) deadline = started + *step.time_limit;
  }
}

}  // namespace

void PageHelpers::serve(Slot& slot) {
  SlotProcess process(setup_, mutex_, stopping_, SlotProcess::Parts{slot.process, slot.channel, slot.channel_fd, slot.memory_bytes});
  [[maybe_unused]] auto started = process.start();
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) break;
    std::unique_ptr<HelperTask> task = std::move(waiting_.front());
    waiting_.pop_front();
    --free_slots_;
    lock.unlock();
    if (std::optional<HelperFailure> failed = run(slot, *task)) task->on_failure(std::move(*failed));
    task.reset();
    lock.lock();
    ++free_slots_;
  }
  lock.unlock();
  process.end(true);
}

std::optional<HelperFailure> PageHelpers::run(Slot& slot, HelperTask& task) {
  SlotProcess process(setup_, mutex_, stopping_, SlotProcess::Parts{slot.process, slot.channel, slot.channel_fd, slot.memory_bytes});
  std::optional<HelperFailure> failed = exchange(process, slot.channel, task, task.memory_limit(), setup_);
  // A helper started with a task's own limit serves that task alone.
  if (!process.ordinary() && process.running()) process.end(true);
  return failed;
}

}  // namespace velno
