/*
 * Exercises the velno-doc argument parser against a sample subcommand with exactly two
 * positionals, two value options and one flag. parse_arguments returns either the parsed Arguments
 * or an English error string, which is checked word for word. The last test checks the usage line,
 * the exit codes of usage errors and operation failures, and the full English sentence built from
 * nested messages and a system error text.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "base/system_error_message.hpp"
#include "i18n/i18n.hpp"
#include "harness/velno_doc.hpp"

namespace velno::doc {
namespace {

Outcome run_nothing(const Arguments&) { return {}; }

// --password is not listed among value_options yet is accepted below, so the parser knows it apart
// from each subcommand's own options.
const Subcommand kSample{
    .name = "sample",
    .usage = "IN OUT --pages LIST [--gray] [--password P]",
    .summary = "a subcommand for the tests",
    .value_options = {"--pages", "--dpi"},
    .flags = {"--gray"},
    .min_positional = 2,
    .max_positional = 2,
    .run = run_nothing,
};

std::expected<Arguments, std::string> parse(std::vector<std::string> args) {
  return parse_arguments(kSample, args);
}

TEST(Arguments, ReadsPositionalsValuesAndFlags) {
  // Values come either as the next argument or after "=", and positionals may sit between and
  // after options.
  auto args = parse({"in.pdf", "--pages", "1,3-5", "--password", "-secret ", "out.pdf", "--gray", "--dpi=300"});
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->positional(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
  EXPECT_EQ(args->value("--pages"), "1,3-5");
  EXPECT_EQ(args->password(), "-secret ");  // taken as given, even when it looks like an option
  EXPECT_EQ(args->value("--dpi"), "300");
  EXPECT_TRUE(args->flag("--gray"));

  auto plain = parse({"--", "--in.pdf", "out.pdf"});  // "--" ends the options
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->positional(), (std::vector<std::string>{"--in.pdf", "out.pdf"}));
  EXPECT_FALSE(plain->password().has_value());
  EXPECT_FALSE(plain->flag("--gray"));
  // An empty value after "=" gives an empty password, not a missing one.
  EXPECT_EQ(parse({"a", "b", "--password="})->password(), "");
}

TEST(Arguments, RefusesWrongCommandLines) {
  // Each error text is compared exactly, and a positional count outside the allowed 2 reports the
  // count that was found.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"a", "b", "--color"}, "unknown option --color"},
      {{"a", "b", "--pages"}, "--pages needs a value"},
      {{"a", "b", "--pages", "1", "--pages=2"}, "--pages is given twice"},
      {{"a", "b", "--gray", "--gray"}, "--gray is given twice"},
      {{"a", "b", "--gray=yes"}, "--gray takes no value"},
      {{"a"}, "wrong number of arguments (1)"},
      {{"a", "b", "c"}, "wrong number of arguments (3)"},
  };
  for (const auto& c : cases) {
    auto args = parse(c.args);
    ASSERT_FALSE(args) << c.error;
    EXPECT_EQ(args.error(), c.error);
  }
}

TEST(Arguments, FailuresReadAsTheEnglishPageShowsThem) {
  EXPECT_EQ(usage_line(kSample), "usage: velno-doc sample IN OUT --pages LIST [--gray] [--password P]");
  // Usage errors exit with 2 and operation failures with 1.
  EXPECT_EQ(usage_error("x").exit_code, 2);
  // The current language is saved and restored so that later tests keep theirs.
  const std::string previous = current_language();
  set_language("en");
  const Failure failed = operation_failed(
      Message("rt.save_failed_detail")
          .with_message("detail", Message("detail.cannot_write_path")
                                      .with_path("path", "/d/a.pdf")
                                      .with_message("system", system_error_message(ENOSPC))));
  EXPECT_EQ(failed.exit_code, 1);
  // The messages are filled inside out: the ENOSPC system text goes into the path message, which
  // becomes the detail of the save-failed message.
  EXPECT_EQ(failed.text, "Failed to save: /d/a.pdf could not be written (the disk is full).");
  set_language(previous);
}

}  // namespace
}  // namespace velno::doc
