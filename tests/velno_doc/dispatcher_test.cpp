// The velno-doc dispatcher, run as a process.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../common/program_run.hpp"

namespace velno {
namespace {

using testing::ProgramRun;

// Arguments are the test's own fixed texts.
ProgramRun velno_doc(const std::string& arguments) {
  // Single quotes keep a build directory containing spaces one word for the shell, while the
  // arguments are appended as they are and split by the shell.
  return testing::run_program("'" VELNO_BINARY_DIR "/velno-doc' " + arguments);
}

TEST(VelnoDoc, HelpListsTheSubcommands) {
  // All three ways of asking for help must print the listing to stdout with exit 0 and leave
  // stderr empty.
  for (const char* asked : {"--help", "-h", "help"}) {
    const ProgramRun run = velno_doc(asked);
    EXPECT_EQ(run.exit_code, 0) << asked;
    EXPECT_TRUE(run.out.starts_with("usage: velno-doc SUBCOMMAND ARGS...\n")) << run.out;
    // Names are padded to the longest one.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n  help +list the subcommands, or show how to use one\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
  }
  // Help about help, asked either way, prints only its usage line and summary.
  for (const char* asked : {"help help", "help --help"}) {
    const ProgramRun run = velno_doc(asked);
    EXPECT_EQ(run.exit_code, 0) << asked;
    EXPECT_EQ(run.out, "usage: velno-doc help [SUBCOMMAND]\nlist the subcommands, or show how to use one\n");
  }
}

TEST(VelnoDoc, WrongCommandLinesExitWithTwo) {
  const struct {
    const char* arguments;
    const char* err;
  } cases[] = {
      {"", "usage: velno-doc SUBCOMMAND ARGS... (velno-doc --help lists them)\n"},
      {"shred a.pdf", "velno-doc: unknown subcommand \"shred\" (velno-doc --help lists them)\n"},
      {"help shred", "velno-doc help: unknown subcommand \"shred\"\nusage: velno-doc help [SUBCOMMAND]\n"},
      {"help a b", "velno-doc help: wrong number of arguments (2)\nusage: velno-doc help [SUBCOMMAND]\n"},
      {"help --pages 1", "velno-doc help: unknown option --pages\nusage: velno-doc help [SUBCOMMAND]\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = velno_doc(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

}  // namespace
}  // namespace velno
