#pragma once
// A print system that answers from tables and records what it was asked.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/print_system.hpp"

namespace velno::testing {

// What a job of the fake print system was sent.
struct FakeJobRecord {
  print::JobTicket ticket;
  struct Sheet {
    print::SheetLayout layout;
    int image_width = 0, image_height = 0;
    std::uint32_t first_pixel = 0;  // the image's top-left pixel, B G R x from the low byte
  };
  std::vector<Sheet> sheets;
  bool finished = false;
  bool cancelled = false;  // ended without finishing
};

// A job's failures, set before it starts: the sheet (0-based) whose image or
// adding fails, and the end.
struct FakeJobFailures {
  std::optional<std::size_t> image_at;
  std::optional<std::size_t> sheet_at;
  std::optional<print::JobError> finish;
};

class FakeJobStream : public print::PrintJobStream {
 public:
  FakeJobStream(std::shared_ptr<FakeJobRecord> record, int id, FakeJobFailures failures,
                std::function<void()> adding_sheet = {})
      : record_(std::move(record)),
        id_(id),
        failures_(std::move(failures)),
        adding_sheet_(std::move(adding_sheet)) {}
  ~FakeJobStream() override { record_->cancelled = !record_->finished; }
  int id() const override { return id_; }
  std::expected<print::ImageBuffer, print::JobError> image_buffer(int width, int height) override {
    if (failures_.image_at == record_->sheets.size()) {
      return std::unexpected(
          print::JobError{print::JobError::Stage::drawing, "no room for the image"});
    }
    pixels_.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
    width_ = width;
    height_ = height;
    return print::ImageBuffer{pixels_, width, height, width * 4};
  }
  std::expected<void, print::JobError> add_sheet(const print::SheetLayout& layout) override {
    if (adding_sheet_) adding_sheet_();
    if (failures_.sheet_at == record_->sheets.size()) {
      return std::unexpected(
          print::JobError{print::JobError::Stage::sending, "the queue went away"});
    }
    const std::uint32_t first = pixels_.size() < 4
                                    ? 0
                                    : pixels_[0] | (pixels_[1] << 8) | (pixels_[2] << 16) |
                                          (static_cast<std::uint32_t>(pixels_[3]) << 24);
    record_->sheets.push_back({layout, width_, height_, first});
    return {};
  }
  std::expected<void, print::JobError> finish() override {
    if (failures_.finish) return std::unexpected(*failures_.finish);
    record_->finished = true;
    return {};
  }

 private:
  std::shared_ptr<FakeJobRecord> record_;
  int id_;
  FakeJobFailures failures_;
  std::function<void()> adding_sheet_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0, height_ = 0;
};

struct FakePrintSystem : print::PrintSystem {
  print::DestinationList destinations;
  std::map<std::string, print::DestinationFacts, std::less<>> facts;
  // Printers that exist but whose facts cannot be read.
  std::map<std::string, std::string, std::less<>> unreadable;
  // What the properties dialog ends with; the settings it was shown are kept.
  std::expected<print::DialogSettings, print::DialogEnd> dialog_result =
      std::unexpected(print::DialogEnd::cancelled);
  std::vector<print::DialogSettings> dialogs_shown;
  // What the user does while the dialog is open.
  std::function<void()> while_dialog_open;
  std::vector<std::string> facts_asked;

  print::DestinationList list_destinations() override { return destinations; }

  std::expected<print::DestinationFacts, print::DestinationFailure> destination_facts(
      std::string_view printer) override {
    facts_asked.emplace_back(printer);
    if (auto it = unreadable.find(printer); it != unreadable.end()) {
      return std::unexpected(print::DestinationFailure{true, it->second});
    }
    auto it = facts.find(printer);
    if (it == facts.end()) {
      return std::unexpected(
          print::DestinationFailure{false, "The printer or class does not exist. (0x00000406)"});
    }
    return it->second;
  }

  std::expected<print::DialogSettings, print::DialogEnd> run_properties_dialog(
      platform::Window&, std::string_view, const print::DialogSettings& initial,
      const print::DestinationFacts&) override {
    dialogs_shown.push_back(initial);
    if (while_dialog_open) while_dialog_open();
    return dialog_result;
  }

  // Jobs: a start failure when set, else a job with `job_failures`.
  std::optional<std::string> job_start_failure;
  FakeJobFailures job_failures;
  // Called on the job's thread as each sheet is added (a job may wait there).
  std::function<void()> adding_sheet;
  std::vector<std::shared_ptr<FakeJobRecord>> jobs;

  std::expected<std::unique_ptr<print::PrintJobStream>, std::string> start_job(
      const print::JobTicket& ticket) override {
    if (job_start_failure) return std::unexpected(*job_start_failure);
    jobs.push_back(std::make_shared<FakeJobRecord>(FakeJobRecord{ticket, {}, false, false}));
    return std::make_unique<FakeJobStream>(jobs.back(), static_cast<int>(jobs.size()),
                                           job_failures, adding_sheet);
  }
};

}  // namespace velno::testing
