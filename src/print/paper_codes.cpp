/*
 * Maps media names to paper identifiers by a linear search of a fixed table. It gives each entry
 * of a media list an identifier that no earlier entry holds.
 */
#include "print/paper_codes.hpp"

#include <algorithm>
#include <string>

namespace velno::print {
namespace {

struct KnownPaper {
  std::string_view media;
  std::uint16_t code;
};

constexpr KnownPaper kKnownPapers[] = {
    {"na_letter_8.5x11in", 1},  {"na_legal_8.5x14in", 5},     {"iso_a3_297x420mm", 8},
    {"iso_a4_210x297mm", 9},    {"iso_a5_148x210mm", 11},     {"jis_b4_257x364mm", 12},
    {"jis_b5_182x257mm", 13},   {"jpn_hagaki_100x148mm", 43}, {"iso_a6_105x148mm", 70},
    {"jis_b6_128x182mm", 88},
};

}  // namespace

std::optional<std::uint16_t> paper_code_for_media(std::string_view media) {
  for (const auto& known : kKnownPapers) {
    if (known.media == media) return known.code;
  }
  return std::nullopt;
}

std::vector<std::uint16_t> assign_paper_ids(const std::vector<std::string_view>& media_names) {
  std::vector<std::uint16_t> ids;
  ids.reserve(media_names.size());
  for (std::size_t i = 0; i < media_names.size(); ++i) {
    std::optional<std::uint16_t> code = paper_code_for_media(media_names[i]);
    if (code && std::find(ids.begin(), ids.end(), *code) == ids.end()) {
      ids.push_back(*code);
    } else {
      // A repeated known name also lands here: a second A4 at index 3 gets 259. Index 65279 still
      // gives 0xFFFF, and from 65280 on 256 + i would wrap, so those get 0.
      ids.push_back(i <= 0xFFFFu - 256 ? static_cast<std::uint16_t>(256 + i) : 0);
    }
  }
  return ids;
}

}  // namespace velno::print
