#pragma once
// The page helper processes of the program: all of its PDFium work runs in
// them, so that no document can end the program or freeze its window. The
// program keeps two pools: one for the page server, whose first helper
// starts with the program, and one for the background jobs, started when
// the first job comes. A further helper starts when a job comes while every
// helper of the pool is busy, up to the pool's size. A helper serves one job
// at a time and stays alive between jobs; one that runs past the time limit
// is ended, one that runs past its memory limit ends itself, and either is
// started afresh for the next job. Jobs wait in order for the first free
// helper.
//
// A job is a task: its first message, then each message the helper sends
// until one finishes it; the task may answer a message with one of its own
// (a page's size asked before it is drawn) and may lengthen its time limit
// (a document operation once its page count is known). A task may ask for a
// memory limit of its own (a document operation's grows with its
// documents): it then gets a helper started with that limit, ended after it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/message.hpp"
#include "helper_wire/helper_channel.hpp"
#include "helper_wire/page_job_wire.hpp"
#include "platform/message_channel.hpp"
#include "platform/sealed_memory_file.hpp"

namespace velno {

// Far above what a page image within the 40,000,000-pixel budget needs:
// about 370 MB of address space (175 MB resident) at the budget, bitmap,
// encoder and its threads included, on eight processors.
inline constexpr std::uint64_t kHelperMemoryLimit = std::uint64_t{2} << 30;
// A 600 dpi page takes under a second.
inline constexpr std::chrono::milliseconds kHelperTimeLimit{20'000};
inline constexpr std::size_t kMaxPageHelpers = 2;
// The background jobs' pool: an export, a recognition and a print job at once
// share it, page by page.
inline constexpr std::size_t kMaxJobHelpers = 2;


// The file name of the helper program, beside the program's executable.
inline constexpr std::string_view kHelperProgramName = "velnopdf-render";

// The helper program beside the running executable.
std::filesystem::path helper_program_beside_executable();

struct PageHelperSetup {
  std::filesystem::path program;
  std::uint64_t memory_bytes = kHelperMemoryLimit;
  std::chrono::milliseconds wall_time = kHelperTimeLimit;
  std::size_t max_helpers = kMaxPageHelpers;
  // The first helper starts with the pool, rather than with its first job.
  bool start_at_once = true;
  // The stack of the helper's thread for a document operation.
  std::uint64_t operation_stack = kOperationStack;
  // What the machine could give now (platform::available_memory_bytes); a
  // task's own memory limit is capped by it.
  std::function<std::optional<std::uint64_t>()> available_memory{};
};

// The memory limit of a document operation on documents of `document_bytes`
// in all: the page limit and four times their bytes, but no more than the
// machine has available (when that is more than the page limit alone).
std::uint64_t document_operation_memory_limit(std::uint64_t page_limit, std::uint64_t document_bytes,
                                              std::optional<std::uint64_t> available);

// Where a helper reads a job's document: the file at a path, opened anew,
// or the held bytes sealed in a memory file.
using HelperDocument = std::variant<std::filesystem::path, std::shared_ptr<const platform::SealedMemoryFile>>;

// Why a job has no answer of its helper.
struct HelperFailure {
  enum class Kind {
    timed_out,      // past the time limit: the helper was ended
    out_of_memory,  // past the memory limit: the helper ended itself (or the system ended it)
    crashed,        // the helper ended by a fatal signal or failed otherwise
    not_started,    // no helper could be started
  };
  Kind kind = Kind::crashed;
  std::string detail;
};

// The message of a job the helper did not finish: the stop (time, memory,
// crash), or the failed start, the helper's words as its detail.
Message helper_failure_message(const HelperFailure& failure);

using HelperOutcome = std::expected<PageJobAnswer, HelperFailure>;
using HelperDone = std::function<void(HelperOutcome)>;

// A message to a helper: its head, its body and at most one descriptor,
// which the task keeps open until the message has been sent.
struct HelperMessage {
  std::vector<std::uint8_t> head;
  std::vector<std::uint8_t> body;
  int fd = -1;
};

// What a task does after a message of its helper.
struct HelperStep {
  enum class Kind {
    wait,      // for the next message
    reply,     // send `reply`, then wait for the next message
    finished,  // the task has its answer
    damaged,   // the message made no sense: the helper is replaced
  };
  Kind kind = Kind::finished;
  HelperMessage reply;
  // wait and reply: the task's time limit from its first message, when the
  // message changed it.
  std::optional<std::chrono::milliseconds> time_limit;
  std::string detail;  // damaged: what was wrong

  static HelperStep wait_for_more(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    return {Kind::wait, {}, limit, {}};
  }
  static HelperStep answer_with(HelperMessage message) { return {Kind::reply, std::move(message), {}, {}}; }
  static HelperStep finish() { return {}; }
  static HelperStep damaged_message(std::string what) { return {Kind::damaged, {}, {}, std::move(what)}; }
};

// One job's exchange with a helper. Its calls come on a thread of the
// helpers, one after another; exactly one of them finishes it: on_message
// with `finished`, or on_failure.
class HelperTask {
 public:
  virtual ~HelperTask() = default;
  // The job's first message; the time limit runs from its sending.
  virtual HelperMessage first_message() = 0;
  // The memory limit the job needs, when it is not the pool's.
  virtual std::optional<std::uint64_t> memory_limit() const { return std::nullopt; }
  // Each message of the helper but its last words.
  virtual HelperStep on_message(platform::ChannelMessage message) = 0;
  // The job has no answer.
  virtual void on_failure(HelperFailure failure) = 0;
};

class PageHelpers {
 public:
  // Starts the first helper at once (when the setup says so), on a thread of its own.
  explicit PageHelpers(PageHelperSetup setup);
  // stop(), then waits for the helpers' threads.
  ~PageHelpers();
  PageHelpers(const PageHelpers&) = delete;
  PageHelpers& operator=(const PageHelpers&) = delete;

  // Queues the job and returns at once; `done` is called exactly once, on a
  // thread of the helpers, when the helper's answer (or its failure) is in.
  void submit(PageJob job, HelperDocument document, HelperDone done);
  // Queues the task and returns at once.
  void submit(std::unique_ptr<HelperTask> task);
  // Ends the helpers: a job being served and every job still waiting fail
  // (not started), and so does every job submitted later.
  void stop();
  // Starts the first helper now, unless one has started (or the helpers were
  // stopped): for a pool whose setup leaves it to its first job, started
  // ahead of that job once its caller has the processor to spare.
  void start_first_helper();

  const PageHelperSetup& setup() const { return setup_; }

 private:
  struct Slot;
  void serve(Slot& slot);
  std::optional<HelperFailure> run(Slot& slot, HelperTask& task);
  void add_slot();

  PageHelperSetup setup_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::unique_ptr<HelperTask>> waiting_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::size_t free_slots_ = 0;
  bool stopping_ = false;
};

}  // namespace velno
