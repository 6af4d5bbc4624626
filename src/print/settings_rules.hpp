#pragma once
// The program's own choices written into a settings blob before it is shown,
// handed to the properties dialog or printed: the colour mode, and for a
// print job duplex, copies, an automatically chosen paper and the
// orientation. Edits write public fields and set their dmFields bits (none is
// ever cleared); a blob shorter than 220 bytes is never edited.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "print/devmode.hpp"
#include "print/print_request.hpp"
#include "print/print_system.hpp"
#include "print/printer_facts.hpp"

namespace velno::print {

// The job settings of a print request.
struct JobSettings {
  DuplexMode duplex = DuplexMode::off;
  std::uint16_t copies = 1;
  PageOrientation orientation = PageOrientation::portrait;
  std::optional<std::pair<float, float>> auto_select_paper;  // page width and height in points
};

// dmColor 2 for colour, 1 for black-and-white; black-and-white also runs the
// print ticket stage `stage` and then writes dmColor 1 again.
void apply_color_mode(PrintSystem& system, DevMode& devmode, PrintMode mode, std::string_view stage,
                      std::string_view printer);

// Replaces `devmode` by the printer's merge of it; keeps it when that fails.
void merge_with_driver(PrintSystem& system, std::string_view printer, DevMode& devmode);

// The listed paper nearest to a page of the given size in points, compared
// upright and turned; only papers within 5 % count, and the first of equally
// near ones wins.
std::optional<std::uint16_t> best_paper(const std::vector<PaperSize>& papers, float width_pt, float height_pt);
std::optional<std::uint16_t> choose_paper_size(PrintSystem& system, std::string_view printer,
                                               const DevMode& devmode, float width_pt,
                                               float height_pt);

// Duplex and copies, the automatic paper (when asked for and found), then
// the orientation.
void apply_job_settings(PrintSystem& system, DevMode& devmode, const JobSettings& job,
                        std::string_view printer);

}  // namespace velno::print
