#pragma once
// The print system on CUPS: queues from cupsGetDests2, the default from
// cupsGetDefault2, each destination's facts from its IPP attributes and
// media database, and jobs (cups_print_job.hpp). It keeps no state, so any
// thread may use it; without a window toolkit it shows no properties dialog.
#include <memory>

#include "print/print_system.hpp"

namespace velno::platform {

class CupsPrintSystem : public print::PrintSystem {
 public:
  print::DestinationList list_destinations() override;
  std::expected<print::DestinationFacts, print::DestinationFailure> destination_facts(
      std::string_view printer) override;
  std::expected<print::DialogSettings, print::DialogEnd> run_properties_dialog(
      Window& owner, std::string_view printer, const print::DialogSettings& initial,
      const print::DestinationFacts& facts) override;
  std::expected<std::unique_ptr<print::PrintJobStream>, std::string> start_job(
      const print::JobTicket& ticket) override;
};

struct CupsLibrary;

// CUPS's last error as "message (0xXXXXXXXX)", or the code alone without a message.
std::string cups_error_text(const CupsLibrary& cups);

}  // namespace velno::platform
