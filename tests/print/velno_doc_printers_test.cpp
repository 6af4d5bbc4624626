// velno-doc printers and printer-facts, run as processes against the private
// CUPS server.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cups_fixture.hpp"

// The spawned velno-doc inherits this environment, so the LPDEST set in the first test reaches the
// child.
extern char** environ;

namespace velno {
namespace {

// exit_code stays -1 when the spawn fails or the child does not exit normally, for example when it
// is killed by a signal.
struct DocRun {
  int exit_code = -1;
  std::string out, err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a failed
// spawn leaves out and err empty.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs velno-doc with args, sends its stdout and stderr to temporary files, waits for it, then
// reads both files and deletes them. The names carry the pid, so separate test processes never
// share files. Calls within one process run one after another, so reusing the names is fine.
DocRun velno_doc(std::vector<std::string> args) {
  const std::string base = ::testing::TempDir() + "velno-doc-printers-" + std::to_string(::getpid());
  const std::string out_file = base + ".out", err_file = base + ".err";
  // posix_spawn does not search PATH, so argv[0] must be the full path.
  args.insert(args.begin(), VELNO_BINARY_DIR "/velno-doc");
  std::vector<char*> argv;
  // a.data() points into args, which lives until the end of this function.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC keeps the output of an earlier run from showing through.
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  DocRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = slurp(out_file);
  run.err = slurp(err_file);
  std::remove(out_file.c_str());
  std::remove(err_file.c_str());
  return run;
}

class VelnoDocPrinters : public ::testing::Test {
 protected:
  void SetUp() override { VELNO_REQUIRE_CUPS(); }
};

TEST_F(VelnoDocPrinters, ListsOneNameALineWithTheDefaultMarked) {
  DocRun run = velno_doc({"printers"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The names are in byte order: 'Z' (0x5A) sorts before 'a' (0x61), and the UTF-8 Japanese name
  // sorts last.
  EXPECT_TRUE(run.out.starts_with("Zeta\nalpha\n")) << run.out;
  EXPECT_NE(run.out.find("\nvelno-color\t(default)\nvelno-mono\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("\nプリンター\n")) << run.out;
  ::setenv("LPDEST", "ghost", 1);
  run = velno_doc({"printers"});
  ::unsetenv("LPDEST");
  EXPECT_TRUE(run.out.ends_with("\nプリンター\nghost\t(default, not listed)\n")) << run.out;
  EXPECT_EQ(run.out.find("(default)"), std::string::npos);
}

TEST_F(VelnoDocPrinters, PrinterFactsAsJson) {
  DocRun run = velno_doc({"printer-facts", "velno-color"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto facts = nlohmann::json::parse(run.out);
  EXPECT_EQ(facts["printer"], "velno-color");
  EXPECT_EQ(facts["paper"], 9);
  EXPECT_EQ(facts["paperCaps"].dump(),
            R"({"dpiX":600,"dpiY":600,"offsetX":150,"offsetY":150,"paperH":7016,"paperW":4961,)"
            R"("printableH":6716,"printableW":4661})");
  EXPECT_TRUE(run.out.find(R"("paperCaps":{"paperW":4961,"paperH":7016,)") != std::string::npos) << run.out;
  bool listed = false;
  for (const auto& p : facts["papers"]) listed |= p == nlohmann::json{{"id", 43}, {"width", 1000}, {"height", 1480},
                                                                         {"media", "jpn_hagaki_100x148mm"}};
  EXPECT_TRUE(listed) << run.out;

  // A borderless paper has no margins, so its printable area is the whole sheet.
  run = velno_doc({"printer-facts", "velno-color", "--paper", "iso_a4_210x297mm_borderless"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  facts = nlohmann::json::parse(run.out);
  EXPECT_EQ(facts["paperCaps"]["printableW"], facts["paperCaps"]["paperW"]);
  EXPECT_EQ(facts["paperCaps"]["offsetY"], 0);

  // The id form selects the same paper as entry 43 in the papers list.
  run = velno_doc({"printer-facts", "velno-color", "--paper=43"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(nlohmann::json::parse(run.out)["paperCaps"]["paperW"], 2362);  // 100 mm at 600 dpi
}

TEST_F(VelnoDocPrinters, PrinterFactsFailures) {
  DocRun run = velno_doc({"printer-facts", "velno-raw"});
  EXPECT_EQ(run.exit_code, 1);
  // A printer that opens but reports no paper sizes still prints its JSON, with paper 0 and an
  // empty list, and exits 1.
  EXPECT_EQ(run.out, "{\"printer\":\"velno-raw\",\"paper\":0,\"papers\":[]}\n");
  EXPECT_EQ(run.err, "Could not read the printer's paper sizes.\n");
  // An unknown name and a blank name both fail before any output.
  for (const char* name : {"ghost", " "}) {
    run = velno_doc({"printer-facts", name});
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "Could not open the printer.\n") << name;
  }
  run = velno_doc({"printer-facts", "velno-mono", "--paper", "iso_a3_297x420mm"});
  // An unknown paper is a usage error (exit 2), unlike the printer failures above, which exit 1.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("velno-doc printer-facts: the printer has no paper \"iso_a3_297x420mm\"\n"))
      << run.err;
}

}  // namespace
}  // namespace velno
