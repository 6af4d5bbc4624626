#pragma once
// The print job: the settings blob prepared for the printer, the document
// opened with PDFium (through HelperJobs), each selected page rendered at the
// printer's resolution (72..300 dpi) and placed on a sheet of the chosen
// paper and orientation, the sheets sent as one job. On success the job's colour mode keeps the
// printer and the blob as its profile.
//
// A failure part-way cancels the job, so nothing of it prints. The failure
// texts are Japanese; callers localise them before showing them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helper_client/helper_jobs.hpp"
#include "print/devmode.hpp"
#include "print/print_profiles.hpp"
#include "print/print_request.hpp"
#include "print/print_system.hpp"

namespace velno::print {

// The keys of a print job's failures; those ending in "_detail" have a {detail}.
inline constexpr std::string_view kPdfReadFailed = "rt.pdf_read_failed_detail_alt";
inline constexpr std::string_view kPaperSizeFailed = "rt.printer_paper_size_failed";
inline constexpr std::string_view kStartJobFailed = "rt.print_job_start_failed_detail";
inline constexpr std::string_view kPageFailed = "rt.page_get_failed_detail";
inline constexpr std::string_view kRenderFailed = "rt.render_failed_detail";
inline constexpr std::string_view kPrintFailed = "rt.print_failed";

// Everything a job works on, owned by it.
struct PrintJob {
  std::vector<std::uint8_t> bytes;
  std::string title;  // the job's name at the print system
  std::string printer;
  std::optional<DevMode> devmode;  // absent: the printer's current settings
  // The password the document was opened with, when it needs one.
  std::optional<std::string> password;
  std::optional<std::pair<float, float>> auto_select_paper;
  PageSelection pages;
  std::uint16_t copies = 1;
  PrintMode mode = PrintMode::color;
  PageOrientation orientation = PageOrientation::portrait;
  PrintScaleMode scale_mode = PrintScaleMode::fit;
  DuplexMode duplex = DuplexMode::off;
  PrintPlacement placement = PrintPlacement::center;
};

PrintJob make_print_job(const PrintRequest& request, std::vector<std::uint8_t> bytes,
                        std::string title, std::optional<DevMode> devmode,
                        std::optional<std::string> password);

// The print system's job id, or none when the document has no pages (a
// success that prints nothing).
using PrintJobResult = std::expected<std::optional<int>, Message>;

// Runs the job; on success the profile of the job's mode in `profiles` is
// the printer and the settings it printed with.
PrintJobResult run_print_job(PrintSystem& system, HelperJobs& jobs, PrintJob job,
                             PrintProfiles& profiles);

// The job as the print worker runs it, after any job before it has ended:
// on a copy of the profiles, which replaces `profiles` after a success (the
// job's mode's profile updated) and is saved to print_profiles.json.
// `profiles.mutex` is held only to copy and to store. A failure to save only
// writes "[print_profiles] save failed: {e}" to standard error.
PrintJobResult run_print_job_and_save_profiles(PrintSystem& system, HelperJobs& jobs,
                                               PrintJob job, SharedPrintProfiles& profiles);

}  // namespace velno::print
