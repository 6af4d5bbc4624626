/*
 * Runs one CUPS print job. start_cups_job finds the destination and opens the job's own
 * connection, and CupsJob::create makes the job and starts its single PDF document.
 * PdfSheetWriter's bytes then go through send to cupsWriteRequestData as sheets are added, and
 * finish ends the document. CupsJob owns the destination, the connection and the destination
 * information from construction on, and its destructor cancels any job that was not finished.
 * Writer errors become drawing errors, unless the connection refused bytes, which makes them
 * sending errors.
 */
#include "platform/cups_print_job.hpp"

#include <algorithm>
#include <cstring>

#include "base/text_encoding.hpp"
#include "platform/cairo_pdf_sheets.hpp"
#include "platform/cups_library.hpp"
#include "platform/cups_print_system.hpp"

namespace velno::platform {
namespace {

constexpr std::size_t kMaxJobName = 255;  // octets of an IPP name
constexpr int kConnectTimeoutMs = 30000;

// The settings keep enum values by their keywords ("normal"); IPP takes their numbers.
std::string ipp_value(const CupsLibrary& cups, const print::CupsOption& option) {
  // Only print-quality is converted; a keyword ippEnumValue does not know (a result not above
  // zero) is passed on as its text.
  if (option.name == "print-quality") {
    const int value = cups.ippEnumValue(option.name.c_str(), option.value.c_str());
    if (value > 0) return std::to_string(value);
  }
  return option.value;
}

class CupsJob final : public print::PrintJobStream {
 public:
  CupsJob(const CupsLibrary& cups, cups_dest_t* dest, http_t* http) : cups_(cups), dest_(dest), http_(http) {}
  CupsJob(const CupsJob&) = delete;
  CupsJob& operator=(const CupsJob&) = delete;

  ~CupsJob() override {
    // The writer's sink calls back into this job, so the writer goes before anything the sink
    // could reach.
    writer_.reset();
    if (!done_) {
      // Closing the connection drops the document being sent; the job, left
      // without one, is then cancelled on a connection of its own.
      if (http_ != nullptr) cups_.httpClose(http_);
      http_ = nullptr;
      // A failure anywhere in create or finish also ends here, so a job that was made but not
      // finished is cancelled.
      if (job_id_ > 0) cups_.cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, job_id_);
    }
    if (info_ != nullptr) cups_.cupsFreeDestInfo(info_);
    if (http_ != nullptr) cups_.httpClose(http_);
    cups_.cupsFreeDests(1, dest_);
  }

  std::expected<void, std::string> create(const print::JobTicket& ticket) {
    info_ = cups_.cupsCopyDestInfo(http_, dest_);
    if (info_ == nullptr) return std::unexpected(cups_error_text(cups_));
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& o : ticket.options)
      count = cups_.cupsAddOption(o.name.c_str(), ipp_value(cups_, o).c_str(), count, &options);
    if (ticket.paper) {
      cups_size_t size{};
      // The zeroed size keeps the name terminated even when it fills the field.
      std::strncpy(size.media, ticket.paper->name.c_str(), sizeof size.media - 1);
      size.width = ticket.paper->width;
      size.length = ticket.paper->length;
      size.left = ticket.paper->left;
      size.right = ticket.paper->right;
      size.top = ticket.paper->top;
      size.bottom = ticket.paper->bottom;
      // The media options are looked up in the media database, which the
      // destination's information builds on its first use.
      cups_.cupsGetDestMediaCount(http_, dest_, info_, CUPS_MEDIA_FLAGS_DEFAULT);
      count = cups_.cupsAddDestMediaOptions(http_, dest_, info_, CUPS_MEDIA_FLAGS_DEFAULT, &size, count,
                                            &options);
    }
    const std::string name = cups_job_name(ticket.title);
    const ipp_status_t created =
        cups_.cupsCreateDestJob(http_, dest_, info_, &job_id_, name.c_str(), count, options);
    cups_.cupsFreeOptions(count, options);
    // Statuses up to successful-ok-conflicting-attributes count as created; a missing job id is a
    // failure too.
    if (created > IPP_STATUS_OK_CONFLICTING || job_id_ <= 0)
      return std::unexpected(cups_error_text(cups_));
    // Format PDF with no options; the final 1 marks it as the job's last document.
    if (cups_.cupsStartDestDocument(http_, dest_, info_, job_id_, name.c_str(), CUPS_FORMAT_PDF, 0,
                                    nullptr, 1) != HTTP_STATUS_CONTINUE) {
      return std::unexpected(cups_error_text(cups_));
    }
    auto writer =
        PdfSheetWriter::create([this](std::span<const std::uint8_t> bytes) { return send(bytes); });
    if (!writer) return std::unexpected(writer.error());
    writer_ = std::move(*writer);
    return {};
  }

  int id() const override { return job_id_; }

  std::expected<print::ImageBuffer, print::JobError> image_buffer(int width, int height) override {
    auto buffer = writer_->image_buffer(width, height);
    if (!buffer) return std::unexpected(failure(buffer.error()));
    return *buffer;
  }

  std::expected<void, print::JobError> add_sheet(const print::SheetLayout& layout) override {
    auto added = writer_->add_sheet(layout);
    if (!added) return std::unexpected(failure(added.error()));
    return {};
  }

  std::expected<void, print::JobError> finish() override {
    if (auto written = writer_->finish(); !written)
      return std::unexpected(failure(written.error()));
    if (cups_.cupsFinishDestDocument(http_, dest_, info_) > IPP_STATUS_OK_CONFLICTING) {
      return std::unexpected(
          print::JobError{print::JobError::Stage::sending, cups_error_text(cups_)});
    }
    // Only from here on does the destructor leave the job alone.
    done_ = true;
    return {};
  }

 private:
  bool send(std::span<const std::uint8_t> bytes) {
    const http_status_t status =
        cups_.cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (status == HTTP_STATUS_CONTINUE) return true;
    // Kept for failure, which reports it instead of the writer's own message once the sink has
    // failed.
    send_error_ = std::string("sending the document failed: ") + cups_.httpStatus(status);
    return false;
  }

  print::JobError failure(const std::string& message) const {
    if (writer_ && writer_->sink_failed())
      return print::JobError{print::JobError::Stage::sending, send_error_};
    return print::JobError{print::JobError::Stage::drawing, message};
  }

  const CupsLibrary& cups_;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  int job_id_ = 0;
  bool done_ = false;
  std::string send_error_;
  std::unique_ptr<PdfSheetWriter> writer_;
};

}  // namespace

std::string cups_job_name(std::string_view title) {
  // Passed through UTF-16 and back so the name is valid UTF-8 before control bytes become spaces.
  std::string name = utf16_to_utf8(utf8_to_utf16(title));
  std::replace_if(
      name.begin(), name.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  if (name.size() > kMaxJobName) {
    // Backs up from the first byte past the limit while that byte is a continuation byte. A
    // three-byte character at bytes 254 to 256 gives cut 254, so the whole character is dropped.
    std::size_t cut = kMaxJobName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

std::expected<std::unique_ptr<print::PrintJobStream>, std::string> start_cups_job(
    const print::JobTicket& ticket) {
  // c_str would end the name at its first NUL and so address a different printer, so such names
  // are refused first.
  if (ticket.printer.find('\0') != std::string::npos) {
    return std::unexpected(std::string(print::kPrinterNameHasNul));
  }
  auto library = cups_library();
  if (!library) return std::unexpected(library.error());
  const CupsLibrary& cups = **library;
  cups_dest_t* dest = cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, ticket.printer.c_str(), nullptr);
  if (dest == nullptr) return std::unexpected(cups_error_text(cups));
  // A blocking connection with a 30-second timeout, separate from CUPS_HTTP_DEFAULT, so the cancel
  // in CupsJob's destructor can use the default connection.
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                   kConnectTimeoutMs, nullptr);
  if (http == nullptr) {
    std::string error = cups_error_text(cups);
    // No CupsJob owns dest yet, so it is freed here; from the next line on, the job frees both.
    cups.cupsFreeDests(1, dest);
    return std::unexpected(std::move(error));
  }
  auto job = std::make_unique<CupsJob>(cups, dest, http);
  if (auto created = job->create(ticket); !created) return std::unexpected(created.error());
  return job;
}

}  // namespace velno::platform
