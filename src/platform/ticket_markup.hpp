#pragma once
// Reading a print ticket document: the features it asks for, each a feature
// name and the name of its chosen option, as the markup writes them.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velno::platform {

struct TicketFeature {
  std::string feature;  // the name attribute of a psf:Feature element
  std::string option;   // the name attribute of its psf:Option element
  bool operator==(const TicketFeature&) const = default;
};

// The features of a well-formed ticket whose root is psf:PrintTicket; the
// parser's message naming the line and character otherwise.
std::expected<std::vector<TicketFeature>, std::string> read_ticket_features(std::string_view xml);

}  // namespace velno::platform
