/*
 * Builds destination facts for two fake printers, in the form a print system reports them, for
 * tests to load into a fake print system. media makes one paper entry with the same margin on
 * every side and id 0. assign_ids then replaces those ids with the ones assign_paper_ids gives for
 * the names in list order, so it has to run once the media list is complete. Each builder takes a
 * printer name, so one shape can stand for several queues.
 */
#pragma once
// Destination facts shaped like the private CUPS server's test queues.
#include "print/paper_codes.hpp"
#include "print/printer_facts.hpp"

namespace velno::testing {

// Sizes and margins are in hundredths of a millimetre: 21000 is A4's 210 mm, and 635 is a quarter
// inch.
inline print::MediaEntry media(std::string name, std::int32_t width, std::int32_t length, std::int32_t margin) {
  return print::MediaEntry{0, std::move(name), width, length, margin, margin, margin, margin};
}

inline void assign_ids(print::DestinationFacts& facts) {
  std::vector<std::string_view> names;
  for (const auto& e : facts.media) names.push_back(e.name);
  auto ids = print::assign_paper_ids(names);
  // The id at each position goes to the media entry at that same position.
  for (std::size_t i = 0; i < ids.size(); ++i) facts.media[i].id = ids[i];
}

// A colour printer with duplex at 300 or 600 dpi, A4 by default, at most 10
// copies a job.
inline print::DestinationFacts colour_facts(std::string printer = "velno-color") {
  print::DestinationFacts f;
  f.printer = std::move(printer);
  f.media = {media("jpn_hagaki_100x148mm", 10000, 14800, 635), media("iso_a5_148x210mm", 14800, 21000, 635),
             media("iso_a4_210x297mm", 21000, 29700, 635),     media("iso_a4_210x297mm_borderless", 21000, 29700, 0),
             media("na_letter_8.5x11in", 21590, 27940, 635),   media("custom_200x200mm", 20000, 20000, 635)};
  assign_ids(f);
  f.defaults = {{"media", "iso_a4_210x297mm"}, {"print-color-mode", "color"}, {"sides", "one-sided"},
                {"printer-resolution", "600dpi"}, {"print-quality", "normal"}, {"output-bin", "face-down"}};
  f.supported = {{"print-color-mode", {"monochrome", "color"}},
                 {"sides", {"one-sided", "two-sided-long-edge", "two-sided-short-edge"}},
                 {"printer-resolution", {"300dpi", "600dpi"}},
                 {"print-quality", {"normal"}},
                 {"output-bin", {"face-down"}},
                 {"media-type", {"stationery", "photographic"}}};
  // mono_facts sets no limit, which the handlers test reads as a printer that names none.
  f.max_copies = 10;
  return f;
}

// A monochrome simplex printer at 300 dpi, Letter by default, that names no
// limit of copies.
inline print::DestinationFacts mono_facts(std::string printer = "velno-mono") {
  print::DestinationFacts f;
  f.printer = std::move(printer);
  f.media = {media("iso_a4_210x297mm", 21000, 29700, 635), media("na_letter_8.5x11in", 21590, 27940, 635)};
  assign_ids(f);
  f.defaults = {{"media", "na_letter_8.5x11in"}, {"print-color-mode", "monochrome"}, {"sides", "one-sided"},
                {"printer-resolution", "300dpi"}};
  f.supported = {{"print-color-mode", {"monochrome"}}, {"sides", {"one-sided"}}, {"printer-resolution", {"300dpi"}}};
  return f;
}

}  // namespace velno::testing
