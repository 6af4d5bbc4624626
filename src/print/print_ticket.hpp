#pragma once
// The print ticket stage: an optional pass that pushes the black-and-white
// choice through a print ticket (the settings blob read as a ticket, merged
// with a delta ticket asking for monochrome page output, validated against
// the destination and written back as a blob). It is off unless the
// environment switches it on, and a failure never stops the caller.
//
//   VELNO_ENABLE_PRINTTICKET            "1" turns the stage on
//   VELNO_PRINTTICKET_STAGE             comma-separated stage names or "all"
//                                       (default "print")
//   VELNO_PRINTTICKET_ALLOW_PRINT       "1" lets the stage "print" run
//   VELNO_PRINTTICKET_ALLOW_PROPERTIES  "1" lets the stage "properties" run
//   VELNO_PRINTTICKET_DEBUG             "1" writes "[printticket] " lines to
//                                       standard error
#include <expected>
#include <string>
#include <string_view>

#include "print/devmode.hpp"
#include "print/print_system.hpp"

namespace velno::print {

// The stage names, with the caller that passes each.
inline constexpr std::string_view kStageInit = "init";              // printers request
inline constexpr std::string_view kStageSelect = "select";          // printer select
inline constexpr std::string_view kStageProperties = "properties";  // printer properties
inline constexpr std::string_view kStagePrint = "print";            // print job

// Runs the pass when the environment selects `stage` (read afresh on every
// call); on success `devmode` is replaced by the pass's result.
void apply_print_ticket_stage(PrintSystem& system, std::string_view stage, std::string_view printer,
                              DevMode& devmode);

// The pass itself: a new blob, or an English failure text.
std::expected<DevMode, std::string> apply_monochrome_print_ticket(PrintSystem& system,
                                                                  std::string_view printer,
                                                                  const DevMode& devmode);

}  // namespace velno::print
