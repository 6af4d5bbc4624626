#pragma once
// Print jobs on CUPS: a job created on the destination with its options and
// paper (cupsCreateDestJob), one PDF document streamed into it as the sheets
// are drawn (cupsStartDestDocument, cupsWriteRequestData) and ended with
// cupsFinishDestDocument. The job has a connection of its own, so a job that
// ends early can drop its half-sent document and then be cancelled
// (cupsCancelDestJob): CUPS never prints a document it did not receive whole.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "print/print_job_stream.hpp"

namespace velno::platform {

std::expected<std::unique_ptr<print::PrintJobStream>, std::string> start_cups_job(
    const print::JobTicket& ticket);

// The title as a job name CUPS takes: valid UTF-8 without control
// characters, at most 255 bytes, cut at a character boundary.
std::string cups_job_name(std::string_view title);

}  // namespace velno::platform
