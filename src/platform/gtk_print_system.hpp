#pragma once
// The print system with a window toolkit: CUPS for the queues and their
// facts, GtkPrintUnixDialog as the printer properties dialog.
#include "platform/cups_print_system.hpp"
#include "platform/event_gate.hpp"

namespace velno::platform {

class GtkPrintSystem final : public CupsPrintSystem {
 public:
  // The properties dialog runs through the toolkit's `gate`, like every dialog of ours.
  explicit GtkPrintSystem(EventGate& gate) : gate_(gate) {}

  // The dialog shows the printer's paper and resolution from `initial`; OK
  // gives them as it then holds them (the rest as given), Cancel, closing
  // the dialog or closing its owner gives cancelled.
  std::expected<print::DialogSettings, print::DialogEnd> run_properties_dialog(
      Window& owner, std::string_view printer, const print::DialogSettings& initial,
      const print::DestinationFacts& facts) override;

 private:
  EventGate& gate_;
};

}  // namespace velno::platform
