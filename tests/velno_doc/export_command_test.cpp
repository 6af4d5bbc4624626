// velno-doc export, run as a process on files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "document_support.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;

// Each test gets its own temporary folder holding in.pdf, a blank four-page document, and
// locked.pdf, a blank two-page document encrypted with AES-256 that the tests open with "pw".
// Every export folder is made inside this folder.
class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    dir_ = fixture::make_temp_dir("velno-doc-export");
    fixture::write_file(in(), fixture::make_blank_pdf(4));
    fixture::write_file(dir_ / "locked.pdf",
                        fixture::encrypt_pdf(fixture::make_blank_pdf(2), "pw", "owner",
                                             fixture::Encryption::aes256));
  }
  // Removing the whole folder also removes every export folder, so an "already exists" failure can
  // only come from the test's own earlier run.
  void TearDown() override { fs::remove_all(dir_); }

  std::string in() const { return (dir_ / "in.pdf").string(); }
  // Runs the built velno-doc binary as a separate process, with "export" as the subcommand and the
  // given arguments after it.
  testing::ToolRun doc(const std::vector<std::string>& args) {
    std::vector<std::string> argv{VELNO_BINARY_DIR "/velno-doc", "export"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool(argv);
  }
  // The names are sorted because directory_iterator gives entries in no set order.
  std::vector<std::string> files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(ExportCommand, WritesTheRangeAndPrintsTheFolder) {
  auto run = doc({in(), dir_.string(), " all ", "--format", "png", "--dpi", "72"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The folder argument " all " gives the folder "all", and the printed path is followed by one
  // newline.
  EXPECT_EQ(run.output, (dir_ / "all").string() + "\n");
  EXPECT_EQ(files(dir_ / "all"), (std::vector<std::string>{"page_0001.png", "page_0002.png",
                                                           "page_0003.png", "page_0004.png"}));

  // This is a reversed range, yet pages 2 and 3 are written. There is no --dpi here, so the
  // default of 300 applies.
  run = doc({in(), dir_.string(), "some", "--format", "jpeg", "--from", "3", "--to", "2", "--gray",
             "--quality", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(files(dir_ / "some"), (std::vector<std::string>{"page_0002.jpg", "page_0003.jpg"}));
  const auto identify = run_tool({"identify", "-format", "%[colorspace] %Q %wx%h\n",
                                  (dir_ / "some" / "page_0002.jpg").string()});
  // A 100 pt page at 300 dpi is 100 / 72 × 300 ≈ 416.7 pixels, which rounds to 417. --gray reads
  // back as Gray, and --quality 1 is expected to read back as 95.
  EXPECT_EQ(identify.output, "Gray 95 417x417\n") << "100 pt at the default 300 dpi";

  run = doc({(dir_ / "locked.pdf").string(), dir_.string(), "locked", "--format", "png",
             "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(files(dir_ / "locked"), (std::vector<std::string>{"page_0001.png", "page_0002.png"}));
}

TEST_F(ExportCommand, Failures) {
  // The job's own messages, in English.
  auto run = doc({in(), dir_.string(), "all", "--format", "png"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The same folder name a second time fails with exit code 1 instead of writing into the existing
  // folder.
  run = doc({in(), dir_.string(), "all", "--format", "png"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "A folder with the same name already exists. Please choose a different name.\n");
  run = doc({(dir_ / "locked.pdf").string(), dir_.string(), "locked", "--format", "png"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "[detail] PDFium error 4 (password required or incorrect)\n"
            "Failed to read PDF: The PDF needs a password, or the password is incorrect.\n");
  run = doc({in(), dir_.string(), "a?b", "--format", "png"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "The folder name contains characters that cannot be used.\n");

  // Each case is a usage error with exit code 2: no --format, an unknown format, a dpi above 600,
  // a quality below 1, a --from of 0, and only two positional arguments.
  for (const std::vector<std::string>& wrong : {
           std::vector<std::string>{in(), dir_.string(), "x"},
           {in(), dir_.string(), "x", "--format", "gif"},
           {in(), dir_.string(), "x", "--format", "png", "--dpi", "1000"},
           {in(), dir_.string(), "x", "--format", "png", "--quality", "0"},
           {in(), dir_.string(), "x", "--format", "png", "--from", "0"},
           {in(), dir_.string(), "--format", "png"},
       }) {
    EXPECT_EQ(doc(wrong).exit_code, 2) << wrong.back();
  }
  // Usage errors stop before any folder is made.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// The pages are drawn by the page helper, as in the program, or with
// --in-process in velno-doc itself: the same files either way.
TEST_F(ExportCommand, TheHelperAndTheInProcessPathWriteTheSameFiles) {
  // Pages of several sizes, smaller after larger and larger after smaller:
  // the helpers keep a page's buffer for the next page drawn into it.
  fixture::write_file(in(), fixture::make_pdf({{300, 200, 90, "1 0 0 rg 20 20 100 60 re f"},
                                               {200, 300, 0, "0 0 1 rg BT /F1 24 Tf 20 200 Td (Hi) Tj ET"},
                                               {100, 100, 0, "0 1 0 rg 10 10 50 50 re f"},
                                               {400, 500, 0, "0 0 1 rg 50 50 300 400 re f"},
                                               {400, 500, 0, "1 0 0 rg 100 100 100 100 re f"}}));
  // Each format is exported twice at 100 dpi, once through the helper and once with --in-process,
  // and every page file must match byte for byte.
  for (const char* format : {"png", "jpeg"}) {
    SCOPED_TRACE(format);
    const std::string helper = std::string("helper-") + format;
    const std::string alone = std::string("alone-") + format;
    ASSERT_EQ(doc({in(), dir_.string(), helper, "--format", format, "--dpi", "100"}).exit_code, 0);
    ASSERT_EQ(doc({in(), dir_.string(), alone, "--format", format, "--dpi", "100", "--in-process"}).exit_code, 0);
    const std::vector<std::string> names = files(dir_ / helper);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names, files(dir_ / alone));
    for (const std::string& name : names) {
      EXPECT_EQ(fixture::read_file(dir_ / helper / name), fixture::read_file(dir_ / alone / name)) << name;
    }
  }
}

// A page that keeps PDFium busy for minutes ends the export at the helper's
// time limit, velno-doc going on to say so.
TEST_F(ExportCommand, APageStoppedByTheHelper) {
  // The run is timed to show that it ended at the helper's limit, taking at least 20 and under 40
  // seconds.
  const auto started = std::chrono::steady_clock::now();
  auto run = doc({VELNO_SOURCE_DIR "/tests/protocol/fixtures/spinning_form.pdf", dir_.string(), "spinning",
                  "--format", "png", "--dpi", "72"});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Rendering the page took too long and was stopped.\n");
  EXPECT_GE(took, std::chrono::seconds(20));
  EXPECT_LT(took, std::chrono::seconds(40));
  EXPECT_FALSE(fs::exists(dir_ / "spinning")) << "no folder without a page";
}

}  // namespace
}  // namespace velno
