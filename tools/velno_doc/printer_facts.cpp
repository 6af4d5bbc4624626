// velno-doc printer-facts NAME [--paper auto|PAPER]: what the print window
// learns of a printer, as one line of JSON: {"printer", "paper" (the
// identifier in use), "papers" ([{id, width, height, media}], tenths of a
// millimetre), "paperCaps"}. PAPER is a paper's media name or identifier;
// "auto" (the default) keeps the printer's own. When the page geometry cannot
// be read, "paperCaps" is left out and the message follows on standard error.
#include <charconv>
#include <iostream>

#include <nlohmann/json.hpp>

#include "harness/velno_doc.hpp"
#include "platform/cups_print_system.hpp"
#include "print/printer_devices.hpp"
#include "print/settings_rules.hpp"

namespace velno::doc {
namespace {

std::optional<std::uint16_t> paper_named(const std::vector<print::PaperSize>& papers, std::string_view asked) {
  unsigned id = 0;
  auto [end, ec] = std::from_chars(asked.data(), asked.data() + asked.size(), id);
  const bool numeric = ec == std::errc() && end == asked.data() + asked.size();
  for (const auto& paper : papers) {
    if (paper.media == asked || (numeric && paper.id == id)) return paper.id;
  }
  return std::nullopt;
}

Outcome run_printer_facts(const Arguments& args) {
  const std::string& printer = args.positional()[0];
  const std::string paper = args.value("--paper").value_or("auto");
  platform::CupsPrintSystem cups;
  auto devmode = print::get_printer_devmode(cups, printer, nullptr);
  if (!devmode) return std::unexpected(operation_failed(devmode.error()));
  const std::vector<print::PaperSize> papers = print::list_paper_sizes(cups, printer, &*devmode);
  if (paper != "auto") {
    const std::optional<std::uint16_t> id = paper_named(papers, paper);
    if (!id) return std::unexpected(usage_error("the printer has no paper \"" + paper + "\""));
    print::write_u16(*devmode, print::dm::kPaperSize, *id);
    print::write_u32(*devmode, print::dm::kFields,
                     print::read_u32(*devmode, print::dm::kFields) | print::kFieldPaperSize);
    print::merge_with_driver(cups, printer, *devmode);
  }
  nlohmann::ordered_json out;
  out["printer"] = printer;
  out["paper"] = print::read_u16(*devmode, print::dm::kPaperSize);
  out["papers"] = nlohmann::ordered_json::array();
  for (const auto& p : papers) {
    out["papers"].push_back({{"id", p.id}, {"width", p.width}, {"height", p.height}, {"media", p.media}});
  }
  auto caps = print::printer_page_metrics(cups, printer, *devmode);
  if (caps) out["paperCaps"] = nlohmann::ordered_json::parse(print::serialize_paper_caps(*caps));
  std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  if (!caps) return std::unexpected(operation_failed(caps.error()));
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "printer-facts",
    .usage = "NAME [--paper auto|PAPER]",
    .summary = "show a printer's papers and page geometry as JSON",
    .value_options = {"--paper"},
    .min_positional = 1,
    .max_positional = 1,
    .run = run_printer_facts,
});

}  // namespace velno::doc
