/*
 * Answers printer queries on CUPS. list_destinations gives the printer names and the default.
 * destination_facts reads a printer's option defaults, supported values, copy limit and paper list
 * into DestinationFacts. value_text turns attributes into option texts, which plain_values
 * filters. read_option and read_media fill the facts from a DestHolder, which frees the
 * destination and its information however the function returns. cups_error_text formats CUPS's
 * last error for each failure.
 */
#include "platform/cups_print_system.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/cups_library.hpp"
#include "platform/cups_print_job.hpp"
#include "print/destination_settings.hpp"
#include "print/devmode.hpp"
#include "print/paper_codes.hpp"

namespace velno::platform {
namespace {

// A media database larger than this is cut: no printer has that many papers.
constexpr int kMaxMedia = 4096;

// The option names whose defaults and supported values are read, besides the
// allow-listed ones.
constexpr const char* kExtraAttributes[] = {"orientation-requested", "copies"};

// Frees the destinations cupsGetDests2 listed when the scope ends, also when it found none.
struct DestsHolder {
  const CupsLibrary& cups;
  cups_dest_t* dests = nullptr;
  int count = 0;
  ~DestsHolder() { cups.cupsFreeDests(count, dests); }
};

struct DestHolder {
  const CupsLibrary& cups;
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  ~DestHolder() {
    if (info != nullptr) cups.cupsFreeDestInfo(info);
    if (dest != nullptr) cups.cupsFreeDests(1, dest);
  }
};

// One value of an attribute as an option text; empty when it has no plain form.
std::string value_text(const CupsLibrary& cups, ipp_attribute_t* attr, int index) {
  switch (cups.ippGetValueTag(attr)) {
    case IPP_TAG_KEYWORD:
    case IPP_TAG_NAME:
    case IPP_TAG_NAMELANG:
    case IPP_TAG_TEXT:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_MIMETYPE: {
      const char* s = cups.ippGetString(attr, index, nullptr);
      return s != nullptr ? std::string(s) : std::string();
    }
    case IPP_TAG_ENUM: {
      // Enum values are turned back into keywords through the attribute's name, the reverse of
      // ipp_value in the job code.
      const char* s = cups.ippEnumString(cups.ippGetName(attr), cups.ippGetInteger(attr, index));
      return s != nullptr ? std::string(s) : std::string();
    }
    case IPP_TAG_INTEGER: return std::to_string(cups.ippGetInteger(attr, index));
    case IPP_TAG_RESOLUTION: {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      int x = cups.ippGetResolution(attr, index, &y, &units);
      // Dots per centimetre become dots per inch, rounded: 118 per cm gives 118 × 2.54 + 0.5 =
      // 300.22, so 300.
      if (units == IPP_RES_PER_CM) {
        x = static_cast<int>(x * 2.54 + 0.5);
        y = static_cast<int>(y * 2.54 + 0.5);
      }
      return x > 0 && y > 0 ? print::resolution_text(x, y) : std::string();
    }
    default: return {};
  }
}

std::vector<std::string> plain_values(const CupsLibrary& cups, ipp_attribute_t* attr) {
  std::vector<std::string> values;
  if (attr == nullptr) return values;
  for (int i = 0; i < cups.ippGetCount(attr); ++i) {
    std::string text = value_text(cups, attr, i);
    // Values that have no plain text form are left out rather than kept as empty texts.
    if (print::is_plain_option_value(text)) values.push_back(std::move(text));
  }
  return values;
}

void read_option(DestHolder& d, const char* name, print::DestinationFacts& facts) {
  const CupsLibrary& cups = d.cups;
  std::vector<std::string> defaults =
      plain_values(cups, cups.cupsFindDestDefault(CUPS_HTTP_DEFAULT, d.dest, d.info, name));
  // Only the first plain default is kept, and emplace leaves a name already present unchanged.
  if (!defaults.empty()) facts.defaults.emplace(name, std::move(defaults.front()));
  ipp_attribute_t* supported = cups.cupsFindDestSupported(CUPS_HTTP_DEFAULT, d.dest, d.info, name);
  if (supported == nullptr) return;
  // copies keeps only its upper bound, never below 1: a range of 1 to 999 gives max_copies 999.
  if (std::string_view(name) == "copies" && cups.ippGetValueTag(supported) == IPP_TAG_RANGE) {
    int upper = 1;
    cups.ippGetRange(supported, 0, &upper);
    facts.max_copies = std::max(upper, 1);
    return;
  }
  // An option whose supported values are all left out still gets an entry, with an empty list.
  facts.supported.emplace(name, plain_values(cups, supported));
}

void read_media(DestHolder& d, print::DestinationFacts& facts) {
  const CupsLibrary& cups = d.cups;
  // Capped, so a huge media database yields at most 4096 entries.
  const int count = std::min(
      cups.cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, d.dest, d.info, CUPS_MEDIA_FLAGS_DEFAULT), kMaxMedia);
  std::vector<print::MediaEntry> entries;
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    // An entry that cannot be read is skipped, so there can be fewer entries than count.
    if (!cups.cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, d.dest, d.info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      continue;
    }
    size.media[sizeof size.media - 1] = '\0';
    entries.push_back({0, size.media, size.width, size.length, size.left, size.right, size.top, size.bottom});
  }
  std::vector<std::string_view> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Ids are given for the whole list at once, one per name in the same order, so each entry takes
  // its id by index; the 0 above only holds the place.
  const std::vector<std::uint16_t> ids = print::assign_paper_ids(names);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].id = ids[i];
  facts.media = std::move(entries);
}

}  // namespace

std::string cups_error_text(const CupsLibrary& cups) {
  char code[16];
  // Eight hexadecimal digits: status 1030 prints as 0x00000406.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(cups.cupsLastError()));
  const char* message = cups.cupsLastErrorString();
  if (message == nullptr || *message == '\0') return code;
  // Gives "message (code)", or the code alone when CUPS has no message.
  return std::string(message) + " (" + code + ")";
}

print::DestinationList CupsPrintSystem::list_destinations() {
  print::DestinationList list;
  auto cups = cups_library();
  if (!cups) {
    // If the library cannot be loaded, the list comes back empty and the error goes to stderr.
    std::fprintf(stderr, "[print] %s\n", cups.error().c_str());
    return list;
  }
  DestsHolder all{**cups};
  all.count = all.cups.cupsGetDests2(CUPS_HTTP_DEFAULT, &all.dests);
  for (int i = 0; i < all.count; ++i) {
    // Only a printer's main entry is listed, not its instances.
    if (all.dests[i].instance == nullptr && all.dests[i].name != nullptr) list.names.emplace_back(all.dests[i].name);
  }
  if (const char* name = all.cups.cupsGetDefault2(CUPS_HTTP_DEFAULT)) list.default_name = std::string(name);
  return list;
}

std::expected<print::DestinationFacts, print::DestinationFailure>
CupsPrintSystem::destination_facts(std::string_view printer) {
  const std::string name(printer);
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(
        print::DestinationFailure{false, std::string(print::kPrinterNameHasNul)});
  }
  auto cups = cups_library();
  if (!cups) return std::unexpected(print::DestinationFailure{false, cups.error()});
  DestHolder d{**cups};
  d.dest = d.cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (d.dest == nullptr)
    return std::unexpected(print::DestinationFailure{false, cups_error_text(d.cups)});
  d.info = d.cups.cupsCopyDestInfo(CUPS_HTTP_DEFAULT, d.dest);
  if (d.info == nullptr)
    return std::unexpected(print::DestinationFailure{true, cups_error_text(d.cups)});

  print::DestinationFacts facts;
  facts.printer = name;
  // A string_view need not end in NUL, so each name is copied for c_str; the copy lives until
  // read_option returns.
  for (std::string_view option : print::kAllowedOptionNames) read_option(d, std::string(option).c_str(), facts);
  for (const char* option : kExtraAttributes) read_option(d, option, facts);
  read_media(d, facts);
  return facts;
}

std::expected<print::DialogSettings, print::DialogEnd> CupsPrintSystem::run_properties_dialog(
    Window&, std::string_view, const print::DialogSettings&, const print::DestinationFacts&) {
  // Always answers failed, whatever the arguments.
  return std::unexpected(print::DialogEnd::failed);
}

std::expected<std::unique_ptr<print::PrintJobStream>, std::string> CupsPrintSystem::start_job(
    const print::JobTicket& ticket) {
  return start_cups_job(ticket);
}

}  // namespace velno::platform
