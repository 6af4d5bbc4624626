/*
 * Edits a settings blob in place for a print job: the colour mode, copies, duplex, orientation and
 * an automatically matched paper. Each value goes to a fixed offset, and its bit is then ORed into
 * the blob's fields word. A blob shorter than the public part is left as it is. Merging and paper
 * choice ask the print system through the printer operations.
 */
#include "print/settings_rules.hpp"

#include <cmath>

#include "print/print_ticket.hpp"
#include "print/printer_devices.hpp"

namespace velno::print {
namespace {

bool editable(const DevMode& devmode) { return devmode.size() >= kDevModePublicSize; }

void set_fields(DevMode& devmode, std::uint32_t bits) {
  write_u32(devmode, dm::kFields, read_u32(devmode, dm::kFields) | bits);
}

void write_color(DevMode& devmode, std::int16_t color) {
  write_i16(devmode, dm::kColor, color);
  set_fields(devmode, kFieldColor);
}

// |a - b| / max(a, b), in single precision; max ignores a NaN operand.
float relative_error(float a, float b) { return std::fabs(a - b) / std::fmax(a, b); }

}  // namespace

void apply_color_mode(PrintSystem& system, DevMode& devmode, PrintMode mode, std::string_view stage,
                      std::string_view printer) {
  // The mode's colour is written before the ticket stage so the pass reads it. For bw it is
  // written again afterwards, because the stage may have replaced the blob, and the blob must end
  // monochrome whatever the stage returned.
  if (editable(devmode)) write_color(devmode, mode == PrintMode::color ? kColorColor : kColorMonochrome);
  if (mode != PrintMode::bw) return;
  apply_print_ticket_stage(system, stage, printer, devmode);
  if (editable(devmode)) write_color(devmode, kColorMonochrome);
}

void merge_with_driver(PrintSystem& system, std::string_view printer, DevMode& devmode) {
  // A failed merge keeps the blob as it was.
  if (auto merged = get_printer_devmode(system, printer, &devmode)) devmode = std::move(*merged);
}

std::optional<std::uint16_t> best_paper(const std::vector<PaperSize>& papers, float width_pt, float height_pt) {
  // Converts points to PaperSize's tenths of a millimetre, so 595 by 842 points becomes about 2099
  // by 2970.
  const float target_w = width_pt * 3.5277777f;
  const float target_h = height_pt * 3.5277777f;
  std::optional<std::uint16_t> best;
  float best_error = 0.0f;
  for (const PaperSize& paper : papers) {
    if (paper.width <= 0 || paper.height <= 0) continue;
    const auto w = static_cast<float>(paper.width);
    const auto h = static_cast<float>(paper.height);
    // A paper matches in either orientation; for 2100 by 2970 against that target, upright gives
    // about 0.0005, far under the 5% limit.
    const float upright = std::fmax(relative_error(w, target_w), relative_error(h, target_h));
    const float turned = std::fmax(relative_error(h, target_w), relative_error(w, target_h));
    const float error = std::fmin(upright, turned);
    // The negated test also skips a NaN error, and the strict less-than below keeps the first of
    // two equally close papers.
    if (!(error < 0.05f)) continue;
    if (!best || error < best_error) {
      best = paper.id;
      best_error = error;
    }
  }
  return best;
}

std::optional<std::uint16_t> choose_paper_size(PrintSystem& system, std::string_view printer,
                                               const DevMode& devmode, float width_pt,
                                               float height_pt) {
  return best_paper(list_paper_sizes(system, printer, &devmode), width_pt, height_pt);
}

void apply_job_settings(PrintSystem& system, DevMode& devmode, const JobSettings& job,
                        std::string_view printer) {
  if (!editable(devmode)) return;
  // The duplex values off, long_edge and short_edge become 1, 2 and 3 in the blob; zero copies are
  // written as 1.
  write_i16(devmode, dm::kDuplex, static_cast<std::int16_t>(1 + static_cast<int>(job.duplex)));
  write_u16(devmode, dm::kCopies, job.copies == 0 ? std::uint16_t{1} : job.copies);
  set_fields(devmode, kFieldCopies | kFieldDuplex);
  if (job.auto_select_paper) {
    const auto [width_pt, height_pt] = *job.auto_select_paper;
    // The paper is chosen after duplex and copies are written, and stays unchanged when no paper
    // is within 5%.
    if (auto id = choose_paper_size(system, printer, devmode, width_pt, height_pt)) {
      write_u16(devmode, dm::kPaperSize, *id);
      set_fields(devmode, kFieldPaperSize);
    }
  }
  write_i16(devmode, dm::kOrientation,
            job.orientation == PageOrientation::landscape ? kOrientLandscape : kOrientPortrait);
  set_fields(devmode, kFieldOrientation);
}

}  // namespace velno::print
