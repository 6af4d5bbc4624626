#pragma once
// velno-doc: one document operation from the command line, calling the same
// functions the program's handlers call.
//
//   velno-doc SUBCOMMAND ARGS...
//
// Conventions every subcommand keeps:
// - exit status 0 on success; on failure a non-zero status and, on standard
//   error, the program's own message as the window would show it, in the
//   language of the environment (operation_failed); 2 when the command line is wrong
//   (usage_error);
// - a document password is given with `--password TEXT` (accepted by every
//   subcommand, read with Arguments::password());
// - page lists are written `1,3-5` or `all` and read with parse_page_list
//   (page_list.hpp);
// - what a subcommand reports besides success (a folder, a page number, a job
//   id) goes to standard output, one line.
//
// A subcommand is one file in tools/velno_doc/ with one registration:
//
//   VELNO_DOC_SUBCOMMAND({
//       .name = "rotate",
//       .usage = "IN OUT --pages LIST|all --degrees D [--password P]",
//       .summary = "rotate pages and write the document to OUT",
//       .value_options = {"--pages", "--degrees"},
//       .min_positional = 2,
//       .max_positional = 2,
//       .run = run_rotate,
//   });
//
// The build picks up every .cpp file of that folder by itself.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/message.hpp"

namespace velno::doc {

inline constexpr std::string_view kPasswordOption = "--password";

// A subcommand's command line after its name, checked against its declaration.
class Arguments {
 public:
  const std::vector<std::string>& positional() const { return positional_; }
  // The value of an option that takes one ("--pages 1,3" or "--pages=1,3").
  std::optional<std::string> value(std::string_view option) const;
  bool flag(std::string_view option) const;
  std::optional<std::string> password() const { return value(kPasswordOption); }

 private:
  friend struct ArgumentsBuilder;
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> flags_;
};

struct Failure {
  int exit_code = 1;
  std::string text;
};

// The command line is wrong: exit status 2; the usage line follows the text.
Failure usage_error(std::string text);
// The operation failed with one of the program's messages: worded as the
// window words it, its details on standard error before it.
Failure operation_failed(const Message& message);

using Outcome = std::expected<void, Failure>;

struct Subcommand {
  std::string_view name;
  std::string_view usage;    // what follows the name, e.g. "IN OUT [--password P]"
  std::string_view summary;  // one line for --help
  std::vector<std::string_view> value_options;  // options followed by a value, besides --password
  std::vector<std::string_view> flags;          // options without a value
  std::size_t min_positional = 0;
  std::size_t max_positional = 0;
  Outcome (*run)(const Arguments& args) = nullptr;
};

struct Registration {
  explicit Registration(Subcommand subcommand);
};

// Every registered subcommand, sorted by name.
std::span<const Subcommand> subcommands();
const Subcommand* find_subcommand(std::string_view name);

// Splits `args` into positional arguments, option values and flags; the text
// of an error says what is wrong ("unknown option --x").
std::expected<Arguments, std::string> parse_arguments(const Subcommand& subcommand,
                                                      std::span<const std::string> args);

// "usage: velno-doc NAME USAGE".
std::string usage_line(const Subcommand& subcommand);

}  // namespace velno::doc

#define VELNO_DOC_CONCAT_INNER(a, b) a##b
#define VELNO_DOC_CONCAT(a, b) VELNO_DOC_CONCAT_INNER(a, b)
// Members left out of the initializer keep their defaults (GCC 12 warns about
// that for designated initializers too).
#define VELNO_DOC_SUBCOMMAND(...)                                                                \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmissing-field-initializers\"") \
  static const ::velno::doc::Registration VELNO_DOC_CONCAT(velno_doc_registration_, __LINE__){   \
      ::velno::doc::Subcommand __VA_ARGS__};                                                     \
  _Pragma("GCC diagnostic pop") static_assert(true)
