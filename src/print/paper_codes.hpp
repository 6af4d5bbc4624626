#pragma once
// Paper identifiers: the DMPAPER codes of the papers everyone knows, and
// 256 + the position in the destination's media database for the others.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velno::print {

// The code of a media name of the print system (a PWG self-describing name
// such as "iso_a4_210x297mm"): Letter 1, Legal 5, A3 8, A4 9, A5 11, B4 12,
// B5 13, the Japanese postcard 43, A6 70, B6 (JIS) 88; nothing for others.
std::optional<std::uint16_t> paper_code_for_media(std::string_view media);

// Identifiers for a media database, in its order: the known code for the
// first entry that has it, 256 + index for every other entry, so no two
// entries share one. Entries past the 16-bit range get 0 (left out of lists).
std::vector<std::uint16_t> assign_paper_ids(const std::vector<std::string_view>& media_names);

}  // namespace velno::print
