#pragma once
// The print system as the printing subsystem sees it: the queues, the facts
// of one destination, the printer properties dialog and print jobs.
// Everything else (settings, paper, geometry) is worked out from these by
// the rest of printing; the platform implements them on its print system.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/print_job_stream.hpp"
#include "print/printer_facts.hpp"

namespace velno::platform {
class Window;
}

namespace velno::print {

// Names as the print system gives them, before any clean-up.
struct DestinationList {
  std::vector<std::string> names;  // instances left out
  std::optional<std::string> default_name;
};

// The print system's words for a printer name it cannot take.
inline constexpr std::string_view kPrinterNameHasNul = "the printer name holds a NUL character";

struct DestinationFailure {
  bool found = false;   // the destination exists but its facts could not be read
  std::string message;  // the print system's error text, "message (0xXXXXXXXX)"
};

// The settings the properties dialog starts from. It offers only the paper
// and the resolution and gives back the rest as it was given: the copies,
// the page range, two-sided printing and the orientation are set in the
// print window, the colour by the mode of the print.
struct DialogSettings {
  std::int16_t duplex = 1;  // 1 one-sided, 2 long edge, 3 short edge
  bool color = true;
  bool landscape = false;
  std::optional<MediaEntry> paper;
  std::optional<std::pair<int, int>> resolution;  // dots per inch
  bool operator==(const DialogSettings&) const = default;
};

enum class DialogEnd { cancelled, other_printer, failed };

class PrintSystem {
 public:
  virtual ~PrintSystem() = default;

  // Never fails: a print system that cannot be reached has no destinations.
  virtual DestinationList list_destinations() = 0;
  virtual std::expected<DestinationFacts, DestinationFailure> destination_facts(
      std::string_view printer) = 0;
  // Runs the printer's properties dialog, modal to `owner`, on the calling
  // (main) thread; gives the confirmed settings. A choice of another printer
  // in the dialog ends it with other_printer.
  virtual std::expected<DialogSettings, DialogEnd> run_properties_dialog(
      platform::Window& owner, std::string_view printer, const DialogSettings& initial,
      const DestinationFacts& facts) = 0;
  // Creates a job on the printer, ready for its sheets; any thread may
  // call it. The error is the print system's text.
  virtual std::expected<std::unique_ptr<PrintJobStream>, std::string> start_job(
      const JobTicket& ticket) = 0;
};

}  // namespace velno::print
