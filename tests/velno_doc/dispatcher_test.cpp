// The velno-doc dispatcher, run as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

namespace velno {
namespace {

struct DocRun {
  int exit_code = -1;
  std::string out, err;
};

// Arguments are the test's own fixed texts.
DocRun velno_doc(const std::string& arguments) {
  // One file per test: ctest runs the tests side by side.
  const std::string err_file = ::testing::TempDir() + "velno-doc-stderr-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string command = "'" VELNO_BINARY_DIR "/velno-doc' " + arguments + " 2>'" + err_file + "'";
  DocRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* err = std::fopen(err_file.c_str(), "r")) {
    while ((got = std::fread(buffer, 1, sizeof buffer, err)) > 0) run.err.append(buffer, got);
    std::fclose(err);
  }
  std::remove(err_file.c_str());
  return run;
}

TEST(VelnoDoc, HelpListsTheSubcommands) {
  for (const char* asked : {"--help", "-h", "help"}) {
    const DocRun run = velno_doc(asked);
    EXPECT_EQ(run.exit_code, 0) << asked;
    EXPECT_TRUE(run.out.starts_with("usage: velno-doc SUBCOMMAND ARGS...\n")) << run.out;
    // Names are padded to the longest one.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n  help +list the subcommands, or show how to use one\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
  }
  for (const char* asked : {"help help", "help --help"}) {
    const DocRun run = velno_doc(asked);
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
    const DocRun run = velno_doc(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments;
    EXPECT_EQ(run.err, c.err) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
  }
}

}  // namespace
}  // namespace velno
