#pragma once
// A print system that answers from tables and records what it was asked.
#include <map>
#include <string>
#include <vector>

#include "platform/print_system.hpp"

namespace velno::testing {

struct FakePrintSystem : platform::PrintSystem {
  platform::DestinationList destinations;
  std::map<std::string, print::DestinationFacts, std::less<>> facts;
  // Printers that exist but whose facts cannot be read.
  std::map<std::string, std::string, std::less<>> unreadable;
  // What the properties dialog ends with; the settings it was shown are kept.
  std::expected<platform::DialogSettings, platform::DialogEnd> dialog_result =
      std::unexpected(platform::DialogEnd::cancelled);
  std::vector<platform::DialogSettings> dialogs_shown;
  std::vector<std::string> facts_asked;

  platform::DestinationList list_destinations() override { return destinations; }

  std::expected<print::DestinationFacts, platform::DestinationFailure> destination_facts(
      std::string_view printer) override {
    facts_asked.emplace_back(printer);
    if (auto it = unreadable.find(printer); it != unreadable.end()) {
      return std::unexpected(platform::DestinationFailure{true, it->second});
    }
    auto it = facts.find(printer);
    if (it == facts.end()) {
      return std::unexpected(
          platform::DestinationFailure{false, "The printer or class does not exist. (0x00000406)"});
    }
    return it->second;
  }

  std::expected<platform::DialogSettings, platform::DialogEnd> run_properties_dialog(
      platform::Window&, std::string_view, const platform::DialogSettings& initial,
      const print::DestinationFacts&) override {
    dialogs_shown.push_back(initial);
    return dialog_result;
  }
};

}  // namespace velno::testing
