// velno-doc help [SUBCOMMAND]: the subcommands, or how to use one.
#include <algorithm>
#include <iostream>

#include "harness/velno_doc.hpp"

namespace velno::doc {
namespace {

// With a subcommand name as its one positional argument (max_positional is 1), only that
// subcommand's usage line and summary are printed; with none, the general text and the full list
// follow.
Outcome run_help(const Arguments& args) {
  if (!args.positional().empty()) {
    const Subcommand* subcommand = find_subcommand(args.positional()[0]);
    // A name that no subcommand has is a usage error, so main exits with 2 and prints this text
    // followed by help's own usage line.
    if (subcommand == nullptr) return std::unexpected(usage_error("unknown subcommand \"" + args.positional()[0] + "\""));
    std::cout << usage_line(*subcommand) << '\n' << subcommand->summary << '\n';
    return {};
  }
  std::cout << "usage: velno-doc SUBCOMMAND ARGS...\n"
               "One document operation of velnoPDF. Exit status 0 on success; otherwise the\n"
               "program's own message on standard error (2: the command line is wrong).\n"
               "A document password is given with --password TEXT; page lists are written\n"
               "1,3-5 or all.\n\nSubcommands:\n";
  // The widest name sets the column where every summary starts: with names "help" and "insert",
  // width is 6, so "help" gets 6 - 4 + 2 = 4 spaces and "insert" gets 2.
  std::size_t width = 0;
  for (const Subcommand& subcommand : subcommands()) width = std::max(width, subcommand.name.size());
  for (const Subcommand& subcommand : subcommands()) {
    std::cout << "  " << subcommand.name << std::string(width - subcommand.name.size() + 2, ' ')
              << subcommand.summary << '\n';
  }
  return {};
}

}  // namespace

VELNO_DOC_SUBCOMMAND({
    .name = "help",
    .usage = "[SUBCOMMAND]",
    .summary = "list the subcommands, or show how to use one",
    .max_positional = 1,
    .run = run_help,
});

}  // namespace velno::doc
