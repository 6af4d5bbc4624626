/*
 * Keeps velno-doc's subcommands in one registry and turns a subcommand's arguments into Arguments.
 * Each Registration inserts its subcommand into the vector behind registry(), a function-local
 * static built on the first call, so it exists whenever a Registration runs; subcommands() and
 * find_subcommand read that vector. parse_arguments fills an ArgumentsBuilder in one pass and then
 * checks the positional count. usage_error and operation_failed make Failures with exit codes 2
 * and 1.
 */
#include "harness/velno_doc.hpp"

#include <algorithm>
#include <ranges>

#include "i18n/wording.hpp"

namespace velno::doc {
namespace {

std::vector<Subcommand>& registry() {
  static std::vector<Subcommand> all;
  return all;
}

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

// Writes to the lists inside Arguments directly. Each add rejects an option that is already
// present, so "--dpi 72 --dpi 100" fails as "--dpi is given twice".
struct ArgumentsBuilder {
  Arguments args;

  std::expected<void, std::string> add_value(std::string_view option, std::string value) {
    if (args.value(option)) return std::unexpected(std::string(option) + " is given twice");
    args.values_.emplace_back(option, std::move(value));
    return {};
  }
  void add_positional(std::string arg) { args.positional_.push_back(std::move(arg)); }
  std::size_t positional_count() const { return args.positional_.size(); }
  std::expected<void, std::string> add_flag(std::string_view option) {
    if (args.flag(option)) return std::unexpected(std::string(option) + " is given twice");
    args.flags_.emplace_back(option);
    return {};
  }
};

std::optional<std::string> Arguments::value(std::string_view option) const {
  for (const auto& [name, text] : values_) {
    if (name == option) return text;
  }
  return std::nullopt;
}

bool Arguments::flag(std::string_view option) const { return std::ranges::find(flags_, option) != flags_.end(); }

Failure usage_error(std::string text) { return Failure{2, std::move(text)}; }

Failure operation_failed(const Message& message) { return Failure{1, shown_text(message)}; }

// lower_bound keeps the registry sorted by name as each subcommand registers.
Registration::Registration(Subcommand subcommand) {
  auto& all = registry();
  const auto at = std::ranges::lower_bound(all, subcommand.name, {}, &Subcommand::name);
  all.insert(at, std::move(subcommand));
}

std::span<const Subcommand> subcommands() { return registry(); }

const Subcommand* find_subcommand(std::string_view name) {
  const auto& all = registry();
  const auto at = std::ranges::find(all, name, &Subcommand::name);
  return at == all.end() ? nullptr : &*at;
}

// Arguments that don't start with "--" are positional, and so is every argument after a lone "--".
// A value option takes the text after '=', or else the next argument, even if that starts with
// "--"; the password option is accepted by every subcommand. The positional count is checked only
// after all options, so an export with two positional arguments fails as "wrong number of
// arguments (2)".
std::expected<Arguments, std::string> parse_arguments(const Subcommand& subcommand,
                                                      std::span<const std::string> args) {
  ArgumentsBuilder built;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("--")) {
      built.add_positional(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view option = std::string_view(arg).substr(0, equals);
    const bool takes_value = option == kPasswordOption || contains(subcommand.value_options, option);
    std::expected<void, std::string> added;
    if (takes_value) {
      if (equals != std::string::npos) {
        added = built.add_value(option, arg.substr(equals + 1));
      } else if (i + 1 < args.size()) {
        added = built.add_value(option, args[++i]);
      } else {
        return std::unexpected(std::string(option) + " needs a value");
      }
    } else if (contains(subcommand.flags, option)) {
      // A flag written with '=' is refused rather than having its value silently dropped.
      if (equals != std::string::npos) return std::unexpected(std::string(option) + " takes no value");
      added = built.add_flag(option);
    } else {
      return std::unexpected("unknown option " + std::string(option));
    }
    if (!added) return std::unexpected(std::move(added.error()));
  }
  const std::size_t count = built.positional_count();
  if (count < subcommand.min_positional || count > subcommand.max_positional) {
    return std::unexpected("wrong number of arguments (" + std::to_string(count) + ")");
  }
  return std::move(built.args);
}

std::string usage_line(const Subcommand& subcommand) {
  std::string line = "usage: velno-doc " + std::string(subcommand.name);
  if (!subcommand.usage.empty()) line += " " + std::string(subcommand.usage);
  return line;
}

}  // namespace velno::doc
