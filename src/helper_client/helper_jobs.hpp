#pragma once
// The jobs a page helper does for the program's background jobs: page
// counts and page images drawn into a buffer of the caller's (PDFium's
// work), and document operations that give new document bytes (qpdf's and
// PDFium's). In the program every call goes to the page helper processes, under
// their memory and time limits (helper_process_jobs.hpp); the helper itself,
// and the command-line harnesses that measure PDFium alone, make the same
// calls in their own process (in_process_helper_jobs.hpp).
//
// Every call blocks until its answer is in: make them on a job's thread,
// never on the window's.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.hpp"
#include "helper_wire/job_values.hpp"
#include "helper_wire/operation_table.hpp"
#include "platform/sealed_memory_file.hpp"
#include "platform/shared_memory_buffer.hpp"

namespace velno {

template <class T>
using HelperJobResult = std::expected<T, HelperJobError>;

// A document as the calls read it: its bytes in a sealed memory file, made
// once and handed to every call (a helper reads them without a copy), and
// the password it is opened with.
struct JobDocument {
  std::shared_ptr<const platform::SealedMemoryFile> file;
  std::optional<std::string> password;

  std::span<const std::uint8_t> bytes() const { return file->bytes(); }
};
std::expected<JobDocument, std::string> seal_job_document(std::span<const std::uint8_t> bytes,
                                                          std::optional<std::string> password = std::nullopt);

// Where a page is drawn: width × height BGRA pixels, rows `stride` bytes
// apart, at the start of `buffer`, which holds at least stride × height bytes.
struct RenderTarget {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t stride = 4;
  const platform::SharedMemoryBuffer* buffer = nullptr;
};

// Decides, from the facts of the loaded page, where it is drawn; none leaves
// it undrawn; an error refuses the page (the call then fails with it).
using RenderChoice =
    std::function<std::expected<std::optional<RenderTarget>, HelperJobError>(const PageFacts& facts)>;

struct RenderedPage {
  PageFacts facts;
  bool drawn = false;
};

// Called after each page a document operation has finished (counted from 1).
using PagesDone = std::function<void(std::uint32_t done)>;

struct DocumentOperation {
  DocumentOperationKind kind = DocumentOperationKind::turn_pages;
  std::vector<std::uint8_t> parameters;
  // The further documents the operation reads besides the call's own (a file
  // to insert, the files to merge after the first), in its order.
  std::vector<std::shared_ptr<const platform::SealedMemoryFile>> inputs{};
};

// An operation of `Kind`, its parameters written as its row of the table says.
template <DocumentOperationKind Kind>
DocumentOperation document_operation(const OperationParameters<Kind>& parameters) {
  return {Kind, encode_operation<Kind>(parameters)};
}

// What a document operation gives: the new document, and for the edits that
// move the current page, the page that shows what the current page showed.
struct EditedDocument {
  std::vector<std::uint8_t> bytes;
  std::uint32_t page = 0;  // 0: the operation names none
};

// What a document operation tells while it runs, in the process that runs
// it: the document's page count once it has opened it (its time limit is
// counted from it; told again, the count of every document read so far),
// then each page done.
struct OperationSteps {
  std::function<void(std::uint32_t pages)> counted;
  PagesDone done;
};

class HelperJobs {
 public:
  virtual ~HelperJobs() = default;

  // The page count (saturated at 65535).
  virtual HelperJobResult<std::uint16_t> page_count(const JobDocument& document) = 0;

  // Loads page `index` (0-based), gives `choose` its facts (whether it has
  // text only when `find_text`), and draws it where `choose` says: opaque
  // white where the page leaves it empty.
  virtual HelperJobResult<RenderedPage> render_page(const JobDocument& document, std::uint32_t index,
                                                    RenderMode mode, bool find_text,
                                                    const RenderChoice& choose) = 0;

  // Does `operation` on the document and gives the new document, calling
  // `done` after each page the operation reports. The operation's own
  // failures are finished texts (Stage::done).
  virtual HelperJobResult<EditedDocument> edit_document(
      const JobDocument& document, const DocumentOperation& operation,
      const PagesDone& done = {}) = 0;
};

// BGRA rows for one page image at a time, shared with the page helper that
// draws them, kept from page to page while they are large enough.
class RenderBuffer {
 public:
  // Room for width × height packed pixels, or why there is none (more than
  // the system could give now).
  std::expected<RenderTarget, Message> reserve(std::uint32_t width, std::uint32_t height);
  // The pixels of the last target reserved.
  std::span<const std::uint8_t> pixels() const { return {buffer_.bytes().data(), used_}; }

 private:
  platform::SharedMemoryBuffer buffer_;
  std::size_t used_ = 0;
};

// How a caller tells each kind of failure: the key of the message whose
// {detail} is the reason, at each stage (none: the reason alone); a
// finished message (Stage::done) is shown as it is. A page number, when
// given, is the message's {page}.
struct JobErrorKeys {
  std::string_view load;
  std::string_view open;
  std::string_view page;
  std::string_view render;
};
Message job_error_message(const HelperJobError& error, const JobErrorKeys& keys,
                          std::optional<std::uint32_t> page_number = std::nullopt);

// "1653 x 2339 pixels".
std::string pixel_size_text(std::uint32_t width, std::uint32_t height);

}  // namespace velno
