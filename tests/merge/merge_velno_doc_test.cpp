// velno-doc merge, run as a process on files.
#include <gtest/gtest.h>

#include <filesystem>

#include "document_support.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::run_tool;

class MergeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::make_temp_dir("velno-doc-merge");
    fixture::write_file(path("a.pdf"), fixture::make_blank_pdf(2));
    fixture::write_file(path("b.pdf"), fixture::make_blank_pdf(3));
    // bad.pdf starts with the PDF marker but is not a readable PDF, so the tool has to fail on it
    // while parsing.
    fixture::write_file(path("bad.pdf"), {'%', 'P', 'D', 'F', '-', 'x'});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the built tool through env, so LANGUAGE is set for that one run. The default "en" means
  // the expected texts are English.
  testing::ToolRun doc(const std::vector<std::string>& args, const char* language = "en") {
    std::vector<std::string> argv{"env", std::string("LANGUAGE=") + language, VELNO_BINARY_DIR "/velno-doc", "merge"};
    for (const std::string& arg : args) argv.push_back(arg);
    return run_tool(argv);
  }

  std::filesystem::path dir_;
};

TEST_F(MergeCommand, JoinsTheInputsIntoANewFile) {
  // a.pdf is given twice, so repeated inputs are allowed and 2 + 3 + 2 = 7 pages are expected.
  // qpdf --check then tests the output's structure.
  auto run = doc({path("out.pdf"), path("a.pdf"), path("b.pdf"), path("a.pdf")});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(fixture::page_count(fixture::read_file(path("out.pdf"))), 7);
  const auto check = run_tool({"qpdf", "--check", path("out.pdf")});
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

TEST_F(MergeCommand, Failures) {
  fixture::write_file(path("taken.pdf"), {'x'});
  // Each failing argument list with a piece its output must contain: a taken target, a target in a
  // folder that does not exist, an input that does not parse (named in parentheses at a line's
  // end), and an input that does not exist.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{path("taken.pdf"), path("a.pdf")},
       "A file with the same name already exists. Please choose a different name.\n"},
      {{path("no-folder/new.pdf"), path("a.pdf")},
       "Failed to save: " + path("no-folder/new.pdf") + " could not be created (no such file or folder).\n"},
      {{path("new.pdf"), path("a.pdf"), path("bad.pdf")}, " (bad.pdf)\n"},
      {{path("new.pdf"), path("missing.pdf")}, "missing.pdf"},
  };
  // Every one exits with 1. find is used rather than equality because other output may come before
  // the checked text.
  for (const auto& [args, text] : cases) {
    const auto run = doc(args);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(text), std::string::npos) << run.output;
  }
  // After all the failed runs, the taken file is unchanged and no new.pdf was left, even by runs
  // whose inputs failed after the target was known.
  EXPECT_EQ(fixture::read_file(path("taken.pdf")), Bytes{'x'});
  EXPECT_FALSE(std::filesystem::exists(path("new.pdf")));
  // A merge given only the output, or given --password, exits with 2 instead of 1.
  EXPECT_EQ(doc({path("new.pdf")}).exit_code, 2);
  EXPECT_EQ(doc({path("new.pdf"), path("a.pdf"), "--password", "x"}).exit_code, 2);
}

// The window's words in the language around it; the file's name whole, qpdf's
// words on a line of their own before them.
TEST_F(MergeCommand, AFailureNamesTheFileWholeInTheLanguageAroundIt) {
  // Spaces, parentheses, braces and a colon in one name, which must appear in the message unsplit.
  const std::string awkward = "scan 3 (v2) {copy}: x.pdf";
  fixture::write_file(path(awkward), {'%', 'P', 'D', 'F', '-', 'x'});
  const std::pair<const char*, std::string> cases[] = {
      {"ja", "PDFの解析に失敗しました: ファイルが壊れているか、PDFとして読み取れません。 (" + awkward + ")\n"},
      {"en", "Failed to parse PDF: The file is damaged or cannot be read as a PDF. (" + awkward + ")\n"},
  };
  for (const auto& [language, text] : cases) {
    const auto run = doc({path("new.pdf"), path("a.pdf"), path(awkward)}, language);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    // The output starts with the detail line and ends with the localised sentence on a line of its
    // own after it.
    EXPECT_TRUE(run.output.starts_with("[detail] document: ")) << run.output;
    EXPECT_TRUE(run.output.ends_with("\n" + text)) << run.output;
  }
}

}  // namespace
}  // namespace velno
