#pragma once
// The page helper processes of the program: the page server's PDFium work
// runs in them, so that no document can end the program or freeze its
// window. The first helper starts with the program; a second starts when a
// job comes while the first is busy. A helper serves one job at a time and
// stays alive between jobs; one that runs past the time limit is ended, one
// that runs past its memory limit ends itself, and either is started afresh
// for the next job. Jobs wait in order for the first free helper.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/protocol/page_job.hpp"
#include "platform/sealed_memory_file.hpp"

namespace velno {

// Far above what a page image within the 40,000,000-pixel budget needs:
// about 370 MB of address space (175 MB resident) at the budget, bitmap,
// encoder and its threads included, on eight processors.
inline constexpr std::uint64_t kHelperMemoryLimit = std::uint64_t{2} << 30;
// A 600 dpi page takes under a second.
inline constexpr std::chrono::milliseconds kHelperTimeLimit{20'000};
inline constexpr std::size_t kMaxPageHelpers = 2;

// The file name of the helper program, beside the program's executable.
inline constexpr std::string_view kHelperProgramName = "velnopdf-render";

// The helper program beside the running executable.
std::filesystem::path helper_program_beside_executable();

struct PageHelperSetup {
  std::filesystem::path program;
  std::uint64_t memory_bytes = kHelperMemoryLimit;
  std::chrono::milliseconds wall_time = kHelperTimeLimit;
  std::size_t max_helpers = kMaxPageHelpers;
};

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

using HelperOutcome = std::expected<PageJobAnswer, HelperFailure>;
using HelperDone = std::function<void(HelperOutcome)>;

class PageHelpers {
 public:
  // Starts the first helper at once, on a thread of its own.
  explicit PageHelpers(PageHelperSetup setup);
  // Ends the helpers; jobs still waiting get no-helper failures.
  ~PageHelpers();
  PageHelpers(const PageHelpers&) = delete;
  PageHelpers& operator=(const PageHelpers&) = delete;

  // Queues the job and returns at once; `done` is called exactly once, on a
  // thread of the helpers, when the helper's answer (or its failure) is in.
  void submit(PageJob job, HelperDocument document, HelperDone done);

  const PageHelperSetup& setup() const { return setup_; }

 private:
  struct Slot;
  struct Waiting {
    PageJob job;
    HelperDocument document;
    HelperDone done;
  };
  void serve(Slot& slot);
  HelperOutcome run(Slot& slot, const Waiting& waiting);
  void add_slot();

  PageHelperSetup setup_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Waiting> waiting_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::size_t free_slots_ = 0;
  bool stopping_ = false;
};

}  // namespace velno
