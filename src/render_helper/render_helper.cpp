#include "render_helper/render_helper.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "engine/carried_pdfium.hpp"
#include "engine/pdfium_instance.hpp"
#include "helper_client/page_routes.hpp"
#include "helper_wire/job_call_wire.hpp"
#include "helper_wire/page_job_wire.hpp"
#include "i18n/i18n.hpp"
#include "image/worker_pool.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/process_limits.hpp"
#include "platform/sealed_memory_file.hpp"
#include "render_helper/job_calls.hpp"
#include "render_helper/page_job.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VELNO_RESIDENT_MEMORY_LIMIT 1
#else
#define VELNO_RESIDENT_MEMORY_LIMIT 0
#endif

namespace velno {
namespace {

// How often the resident-memory guard looks while a job runs.
constexpr std::chrono::milliseconds kResidentCheck{5};
// How long a page buffer of the program stays mapped while no call comes.
constexpr std::chrono::milliseconds kKeptTargetIdle{1000};
// What PDFium has read of a document kept open stays with it: a document
// that has grown the helper past this share of its memory limit is closed
// after its job, and opened anew for the next.
constexpr std::uint64_t kKeptDocumentShare = 4;
// A fatal signal this close to the address-space limit counts as running
// out of memory (PDFium ends itself when an allocation fails).
constexpr std::uint64_t kNearLimitShare = 8;

// What the handlers of a dying helper need, set up before the first job.
int g_channel = -1;
std::uint64_t g_memory_limit = 0;
std::vector<std::uint8_t> g_memory_word;
std::vector<std::uint8_t> g_crash_word;

void write_fully(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(g_channel, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

[[noreturn]] void end_out_of_memory() {
  write_fully(g_memory_word);
  ::_exit(kHelperExitMemory);
}

void last_word(int signal) {
  const std::optional<platform::MemoryInUse> used = platform::memory_in_use();
  const bool near_limit =
      used && used->address_space + g_memory_limit / kNearLimitShare >= g_memory_limit;
  if (near_limit) {
    write_fully(g_memory_word);
    return;
  }
  // The signal's number is the low byte of the head's last four.
  std::vector<std::uint8_t>& word = g_crash_word;
  word[word.size() - 4] = static_cast<std::uint8_t>(signal);
  write_fully(word);
}

void prepare_last_words() {
  g_memory_word = platform::MessageChannel::frame_bytes(encode_last_word(HelperMessageKind::out_of_memory));
  g_crash_word = platform::MessageChannel::frame_bytes(encode_last_word(HelperMessageKind::crashed));
}

// Watches the channel for the program going away, and, where the limit is
// on resident memory, the memory of a running job.
class Guard {
 public:
  Guard(int channel, std::uint64_t resident_limit)
      : channel_(channel), resident_limit_(resident_limit), wake_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] { watch(); });
    thread_.detach();
  }
  void job_started() { set_busy(true); }
  void job_ended() { set_busy(false); }

 private:
  void set_busy(bool busy) {
    busy_.store(busy);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = ::write(wake_, &one, sizeof one);
  }

  void watch() {
    while (true) {
      const bool checking = resident_limit_ != 0 && busy_.load();
      pollfd watched[2] = {{channel_, POLLRDHUP, 0}, {wake_, POLLIN, 0}};
      const int ready = ::poll(watched, 2, checking ? static_cast<int>(kResidentCheck.count()) : -1);
      if (ready > 0 && (watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) ::_exit(0);
      if (ready > 0 && (watched[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
      }
      if (checking) {
        const std::optional<platform::MemoryInUse> used = platform::memory_in_use();
        if (used && used->resident > resident_limit_) end_out_of_memory();
      }
    }
  }

  int channel_;
  std::uint64_t resident_limit_;
  int wake_;
  std::atomic<bool> busy_{false};
  std::thread thread_;
};

PageJobAnswer answer_job(platform::ChannelMessage& message, KeptPageDocument& kept) {
  auto decoded = decode_helper_job(message.head);
  if (!decoded) return {text_error_response(failure_with("rt.pdf_read_failed_detail_alt", Message::unexpected(decoded.error())))};
  set_language(decoded->job.language);
  if (decoded->path) {
    // A file the job's open refuses (not a regular one, gone) is kept by none;
    // PDFium, loaded for it, is the kept document's until it goes.
    const std::optional<PageDocumentIdentity> identity = page_document_identity(*decoded->path);
    if (!identity) {
      kept.release();
      return run_page_job(decoded->job, *decoded->path);
    }
    return run_page_job(decoded->job, *decoded->path, *identity, nullptr, kept);
  }
  if (!message.fd) return {text_error_response(
        failure_with("rt.pdf_read_failed_detail_alt", Message::unexpected("no document came with the job")))};
  // The program sends each version of its bytes in a sealed file of its own.
  const std::optional<PageDocumentIdentity> identity = page_document_identity(message.fd.get());
  auto file = platform::SealedMemoryFile::adopt(std::move(message.fd));
  if (!file && file.error().no_room) end_out_of_memory();
  if (!file) return {text_error_response(failure_with("rt.pdf_read_failed_detail_alt", Message::unexpected(file.error().message)))};
  auto held = std::make_shared<const platform::SealedMemoryFile>(std::move(*file));
  const std::span<const std::uint8_t> bytes = held->bytes();
  if (!identity) {
    kept.release();
    return run_page_job(decoded->job, bytes);
  }
  return run_page_job(decoded->job, bytes, *identity, std::move(held), kept);
}

// One job of the program; false when the channel failed.
bool serve_job(const platform::MessageChannel& channel, platform::ChannelMessage message,
               const JobCallLimits& limits, const TimeLimit& backstop,
               platform::SharedMemoryBuffer& kept_target, KeptPageDocument& kept) {
  if (head_kind(message.head) == HelperMessageKind::request) {
    // The call loads PDFium for itself.
    kept.release();
    return serve_job_call(channel, std::move(message), limits, backstop, kept_target);
  }
  PageJobAnswer answer = answer_job(message, kept);
  if (!kept.empty() && g_memory_limit != 0) {
    const std::optional<platform::MemoryInUse> used = platform::memory_in_use();
    if (used && used->resident > g_memory_limit / kKeptDocumentShare) kept.release();
  }
  const std::vector<std::uint8_t> head = encode_answer_head(answer);
  return static_cast<bool>(channel.send(head, answer.response.body_bytes()));
}

}  // namespace

int serve_page_jobs(platform::MessageChannel channel, const RenderHelperLimits& limits) {
  g_channel = channel.fd();
  g_memory_limit = limits.memory_bytes;
  prepare_last_words();
  std::uint64_t resident_limit = 0;
  if (VELNO_RESIDENT_MEMORY_LIMIT) {
    resident_limit = limits.memory_bytes;
  } else {
    if (limits.memory_bytes != 0) {
      if (auto limited = platform::limit_address_space(limits.memory_bytes); !limited) return 1;
      std::set_new_handler(end_out_of_memory);
    }
    platform::on_fatal_signal(last_word);
  }
  // Lives as long as the process: its thread never ends.
  Guard& guard = *new Guard(channel.fd(), resident_limit);
  // Ready before the first page is asked for.
  check_carried_pdfium();
  shared_worker_pool();
  // The library stays mapped between jobs: each job's load and release then
  // only starts and ends PDFium, instead of mapping and relocating the
  // library again every time.
  DynamicLibrary kept_mapped;
  if (auto probe = load_pdfium_bindings()) {
    if (auto mapped = DynamicLibrary::open(probe->library_path())) kept_mapped = std::move(*mapped);
  }

  // The helper's own stop: well after the program has ended a slow job.
  const TimeLimit backstop = [&limits](std::chrono::milliseconds limit) {
    if (limits.wall_time.count() <= 0) return;
    const auto stop = std::chrono::ceil<std::chrono::seconds>(limit * 2 + std::chrono::seconds(5));
    platform::end_process_after(static_cast<unsigned>(stop.count()));
  };
  // The page buffer of the last call, kept mapped for the next page of the
  // same job; it holds the program's memory, so it goes once the program has
  // sent nothing for a moment.
  platform::SharedMemoryBuffer kept_target;
  // The page server's document, open from one page to the next.
  KeptPageDocument kept;
  while (true) {
    if (kept_target.size() != 0 && !channel.wait_for_message(kKeptTargetIdle)) {
      kept_target = platform::SharedMemoryBuffer();
    }
    auto message = channel.receive();
    if (!message) return message.error().kind == platform::ReceiveError::Kind::closed ? 0 : 1;
    guard.job_started();
    backstop(limits.wall_time);
    const bool served = serve_job(channel, std::move(*message), {limits.wall_time, limits.operation_stack},
                                  backstop, kept_target, kept);
    platform::end_process_after(0);
    guard.job_ended();
    if (!served) return 1;
  }
}

}  // namespace velno
