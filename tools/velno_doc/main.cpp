// velno-doc: the dispatcher. See harness/velno_doc.hpp for the conventions.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "i18n/i18n.hpp"
#include "harness/velno_doc.hpp"

namespace {

using velno::doc::Subcommand;

// Prints "velno-doc NAME: TEXT" and then the subcommand's usage line, and returns 2. It serves
// both parse errors and Failures made by usage_error inside a subcommand.
int usage_failure(const Subcommand& subcommand, const std::string& text) {
  std::cerr << "velno-doc " << subcommand.name << ": " << text << '\n' << velno::doc::usage_line(subcommand) << '\n';
  return 2;
}

int run(const Subcommand& subcommand, const std::vector<std::string>& rest) {
  // --help or -h counts only when it is the sole argument. Anywhere else it goes to
  // parse_arguments like any other argument.
  if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
    std::cout << velno::doc::usage_line(subcommand) << '\n' << subcommand.summary << '\n';
    return 0;
  }
  auto args = velno::doc::parse_arguments(subcommand, rest);
  if (!args) return usage_failure(subcommand, args.error());
  velno::doc::Outcome outcome;
  // An exception escaping a subcommand is turned into a failure with exit status 1 and its what()
  // text, so it is reported like any operation failure.
  try {
    outcome = subcommand.run(*args);
  } catch (const std::exception& e) {
    outcome = std::unexpected(velno::doc::Failure{1, e.what()});
  }
  if (outcome) return 0;
  // Exit code 2 marks a usage_error, so its text gets the usage line after it.
  if (outcome.error().exit_code == 2) return usage_failure(subcommand, outcome.error().text);
  std::cerr << outcome.error().text << '\n';
  // A Failure that carries exit code 0 still exits with 1, so an error printed on standard error
  // never comes with a success status.
  return outcome.error().exit_code == 0 ? 1 : outcome.error().exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages are worded in the language of the environment, as the window words them.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments at all, the name is empty and rest is empty. If no subcommand has the empty
  // name, the bare usage line below is printed.
  std::string name = args.empty() ? "" : args[0];
  std::vector<std::string> rest = args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());
  // A leading --help becomes the help subcommand with the remaining arguments, so "velno-doc
  // --help rotate" shows rotate's usage.
  if (name == "--help" || name == "-h") name = "help";
  const Subcommand* subcommand = velno::doc::find_subcommand(name);
  if (subcommand == nullptr) {
    if (name.empty()) {
      std::cerr << "usage: velno-doc SUBCOMMAND ARGS... (velno-doc --help lists them)\n";
    } else {
      std::cerr << "velno-doc: unknown subcommand \"" << name << "\" (velno-doc --help lists them)\n";
    }
    return 2;
  }
  return run(*subcommand, rest);
}
