// velno-doc printers: the printers the print window lists, one name a line;
// the default printer's line ends with a tab and "(default)", and a default
// that is not among them follows on a line of its own marked
// "(default, not listed)".
#include <algorithm>
#include <iostream>

#include "harness/velno_doc.hpp"
#include "platform/cups_print_system.hpp"
#include "print/printer_devices.hpp"

namespace velno::doc {
namespace {

Outcome run_printers(const Arguments&) {
  platform::CupsPrintSystem cups;
  const print::PrinterList list = print::list_printers(cups);
  for (const std::string& name : list.printers) {
    std::cout << name << (name == list.default_printer ? "\t(default)" : "") << '\n';
  }
  if (list.default_printer &&
      std::find(list.printers.begin(), list.printers.end(), *list.default_printer) == list.printers.end()) {
    std::cout << *list.default_printer << "\t(default, not listed)\n";
  }
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "printers",
    .usage = "",
    .summary = "list the printers, the default one marked",
    .run = run_printers,
});

}  // namespace velno::doc
