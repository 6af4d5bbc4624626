// velno-doc print IN --printer NAME [--bw] [--duplex off|long|short] [--copies N]
//   [--orientation portrait|landscape] [--scale fit|actual]
//   [--placement center|top|bottom|left|right] [--pages all|current:N|A-B]
//   [--auto-paper W,H] [--password P]
// The program's print job on a printer of the print system: the options are
// written as the payload of the page's "print" message and read into the
// print request as the program reads that message, and the job runs as the
// print worker runs it (the printer's current settings, the profile of the mode
// stored after a success). Prints the print system's job id.
#include <charconv>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "base/payload.hpp"
#include "harness/document_files.hpp"
#include "harness/pdfium_choice.hpp"
#include "platform/cups_print_system.hpp"
#include "print/print_job.hpp"
#include "print/print_request.hpp"

namespace velno::doc {
namespace {

using nlohmann::json;

// The whole text must be an unsigned decimal number that fits in 32 bits. Empty text, a sign,
// trailing characters ("12a" stops at 'a') or overflow all give nullopt.
std::optional<std::uint32_t> whole_number(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Like whole_number but for a float that must be above 0: "595.5" gives 595.5, while "0", "-3" and
// NaN fail, because !(value > 0) is true for NaN as well.
std::optional<float> measure(std::string_view text) {
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(value > 0))
    return std::nullopt;
  return value;
}

// A word option's value, checked against its words.
std::expected<std::string, Failure> word(const Arguments& args, std::string_view option,
                                         std::initializer_list<std::string_view> words) {
  // An absent option takes the first word of its list, so each call's first word is its default:
  // duplex off, orientation portrait, scale fit, placement center. A bad value lists the words,
  // e.g. "--duplex is off|long|short".
  const std::string value = args.value(option).value_or(std::string(*words.begin()));
  for (std::string_view w : words) {
    if (value == w) return value;
  }
  std::string list;
  for (std::string_view w : words) list += (list.empty() ? "" : "|") + std::string(w);
  return std::unexpected(usage_error(std::string(option) + " is " + list));
}

// The payload of the page's "print" message for the command line.
std::expected<json, Failure> print_payload(const Arguments& args, const std::string& printer) {
  json p;
  p["mode"] = args.flag("--bw") ? "bw" : "color";
  auto duplex = word(args, "--duplex", {"off", "long", "short"});
  if (!duplex) return std::unexpected(duplex.error());
  p["duplex"] = *duplex;
  p["printer"] = printer;
  std::uint32_t copies = 1;
  if (auto text = args.value("--copies")) {
    // The page offers no more than 999: a count outside is refused, not changed.
    auto n = whole_number(*text);
    // Counts outside the range fail here, and so do non-numbers.
    if (!n || *n < 1 || *n > 999) return std::unexpected(usage_error("--copies is a whole number from 1 to 999"));
    copies = *n;
  }
  p["copies"] = copies;
  auto orientation = word(args, "--orientation", {"portrait", "landscape"});
  if (!orientation) return std::unexpected(orientation.error());
  p["orientation"] = *orientation;
  auto scale = word(args, "--scale", {"fit", "actual"});
  if (!scale) return std::unexpected(scale.error());
  p["scaleMode"] = *scale;
  auto placement = word(args, "--placement", {"center", "top", "bottom", "left", "right"});
  if (!placement) return std::unexpected(placement.error());
  p["placement"] = *placement;

  // "current:7" sets pagesMode current with currentPage 7, "2-5" sets range from 2 to 5, and "all"
  // or no option sets all. Fields a mode does not use stay at 1.
  const std::string pages = args.value("--pages").value_or("all");
  std::uint32_t current = 1, from = 1, to = 1;
  std::string pages_mode = "all";
  if (pages.starts_with("current:")) {
    // 8 is the length of "current:", so only the text after the prefix is parsed.
    auto n = whole_number(std::string_view(pages).substr(8));
    if (!n) return std::unexpected(usage_error("--pages current:N needs a page number"));
    pages_mode = "current";
    current = *n;
  } else if (const std::size_t dash = pages.find('-');
             pages != "all" && dash != std::string::npos) {
    auto a = whole_number(std::string_view(pages).substr(0, dash));
    auto b = whole_number(std::string_view(pages).substr(dash + 1));
    if (!a || !b) return std::unexpected(usage_error("--pages A-B needs two page numbers"));
    pages_mode = "range";
    from = *a;
    to = *b;
  } else if (pages != "all") {
    return std::unexpected(usage_error("--pages is all, current:N or A-B"));
  }
  p["pagesMode"] = pages_mode;
  p["currentPage"] = current;
  p["from"] = from;
  p["to"] = to;
  p["fromPrintWindow"] = false;
  // Both paper sizes stay null unless --auto-paper gives them.
  p["autoSelectPaperWidthPt"] = nullptr;
  p["autoSelectPaperHeightPt"] = nullptr;
  // "595,842" gives a width of 595 and a height of 842 points. Without a comma, both sides are
  // nullopt and the same usage error follows.
  if (auto size = args.value("--auto-paper")) {
    const std::size_t comma = size->find(',');
    auto w = comma == std::string::npos ? std::nullopt
                                        : measure(std::string_view(*size).substr(0, comma));
    auto h = comma == std::string::npos ? std::nullopt
                                        : measure(std::string_view(*size).substr(comma + 1));
    if (!w || !h)
      return std::unexpected(usage_error("--auto-paper is W,H in points, both above 0"));
    p["autoSelectPaperWidthPt"] = *w;
    p["autoSelectPaperHeightPt"] = *h;
  }
  return p;
}

Outcome run_print_command(const Arguments& args) {
  const auto printer = args.value("--printer");
  if (!printer) return std::unexpected(usage_error("--printer NAME is required"));
  auto payload = print_payload(args, *printer);
  if (!payload) return std::unexpected(payload.error());
  // The JSON goes through read_print_request exactly as the page's message would, so the request
  // holds whatever that reading makes of these values.
  Payload members(*payload);
  const PrintRequest request = read_print_request(members);

  const std::string& in = args.positional()[0];
  auto bytes = read_document(in);
  if (!bytes) return std::unexpected(bytes.error());
  // The print job's title is IN's file name, or "velnoPDF" when the path has none.
  std::string title = std::filesystem::path(in).filename().string();
  if (title.empty()) title = "velnoPDF";
  print::PrintJob job = print::make_print_job(request, std::move(*bytes), std::move(title),
                                              std::nullopt, args.password());

  // Profiles are loaded before the job so that run_print_job_and_save_profiles can use and update
  // them.
  print::SharedPrintProfiles profiles;
  profiles.profiles = print::load_print_profiles();
  platform::CupsPrintSystem cups;
  auto printed = print::run_print_job_and_save_profiles(cups, *helper_jobs_for(args), std::move(job), profiles);
  if (!printed) return std::unexpected(operation_failed(printed.error()));
  // The result holds an optional job id. An empty one means the document had no pages; that is
  // reported on standard error, yet the exit status is still 0.
  if (*printed) {
    std::cout << **printed << '\n';
  } else {
    std::cerr << "the document has no pages: nothing was printed\n";
  }
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "print",
    .usage = "IN --printer NAME [--bw] [--duplex off|long|short] [--copies N] [--orientation "
             "portrait|landscape] "
             "[--scale fit|actual] [--placement center|top|bottom|left|right] [--pages "
             "all|current:N|A-B] "
             "[--auto-paper W,H] [--password P] [--in-process]",
    .summary = "print the document on a printer as the print window does, and show the job id",
    .value_options = {"--printer", "--duplex", "--copies", "--orientation", "--scale",
                      "--placement", "--pages", "--auto-paper"},
    .flags = {"--bw", kInProcessFlag},
    .min_positional = 1,
    .max_positional = 1,
    .run = run_print_command,
});

}  // namespace velno::doc
