// velno-doc ocr, run as a process on files the test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "document_support.hpp"
#include "ocr_fixture.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

class VelnoDocOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_pinned_pdfium();
    dir_ = fixture::make_temp_dir("velno-doc-ocr");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const Bytes& pdf) {
    fixture::write_file(dir_ / name, pdf);
    return (dir_ / name).string();
  }
  testing::ToolRun velno_doc(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VELNO_BINARY_DIR "/velno-doc"};
    for (const std::string& arg : args) argv.push_back(arg);
    return testing::run_tool(argv);
  }
  std::string out() const { return (dir_ / "out.pdf").string(); }

  std::filesystem::path dir_;
};

// The pages drawn by the page helper, as in the program, or with
// --in-process in velno-doc itself: the same text either way.
TEST_F(VelnoDocOcr, WritesTheDocumentWithItsTextLayer) {
  const std::string in = write("scan.pdf", testing::make_scanned_pdf(testing::english_page(), 1.5));
  std::string first;
  for (const bool in_process : {false, true}) {
    SCOPED_TRACE(in_process ? "in process" : "through the helper");
    std::vector<std::string> args = {"ocr", in, out(), "--lang", "en", "--deskew", "--denoise", "--contrast"};
    if (in_process) args.push_back("--in-process");
    const auto run = velno_doc(args);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output, "page 1 of 1\nwriting the text layer\ntext layer: 1 of 1 page\n");
    const auto text = testing::run_tool({"pdftotext", out(), "-"});
    for (const auto& word : testing::english_page().words) {
      EXPECT_NE(text.output.find(word.text), std::string::npos) << word.text << "\n" << text.output;
    }
    if (in_process) {
      EXPECT_EQ(text.output, first);
    }
    first = text.output;
    std::filesystem::remove(out());
  }
}

TEST_F(VelnoDocOcr, ProtectedInputGivesProtectedOutput) {
  const Bytes scan = testing::make_scanned_pdf(testing::english_page());
  const std::string in = write("locked.pdf", fixture::encrypt_pdf(scan, "pw", "owner", fixture::Encryption::aes128));
  const auto refused = velno_doc({"ocr", in, out(), "--lang", "en"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.output, "This PDF is password-protected. Enter its password first.\n");
  const auto run = velno_doc({"ocr", in, out(), "--lang", "en", "--password", "pw"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Bytes written = fixture::read_file(out());
  EXPECT_FALSE(testing::pdfium_opens(written, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(written, "pw"));
  EXPECT_TRUE(testing::pdfium_opens(written, "owner"));
}

TEST_F(VelnoDocOcr, AllPagesWithTextWriteNothing) {
  const std::string in =
      write("text.pdf", fixture::make_pdf({fixture::Page{612, 792, 0, "BT /F1 14 Tf 72 700 Td (Text) Tj ET"}}));
  const auto run = velno_doc({"ocr", in, out(), "--lang", "ja"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "page 1 of 1\nall pages have text\n");
  EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(VelnoDocOcr, WrongLanguageAndMissingData) {
  const std::string in = write("scan.pdf", fixture::make_pdf({fixture::Page{100, 100, 0, ""}}));
  const auto wrong = velno_doc({"ocr", in, out(), "--lang", "fr"});
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.output.find("--lang is ja or en"), std::string::npos) << wrong.output;
  EXPECT_EQ(velno_doc({"ocr", in, out()}).exit_code, 2);

  const auto empty = dir_ / "tessdata";
  std::filesystem::create_directory(empty);
  ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
  const auto missing = velno_doc({"ocr", in, out(), "--lang", "ja"});
  ::unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.output,
            "page 1 of 1\nJapanese text recognition data is not installed on this system.\n"
            "Install the package tesseract-ocr-jpn.\n");
  EXPECT_FALSE(std::filesystem::exists(out()));
}

// Tesseract is a module the program loads when it first recognises a page; a
// copy of the program with no module near it says so and writes nothing.
// The pages are drawn by the page helper: a page that grows PDFium without
// bound ends the job with the helper's text (too much memory, or too long
// where a busy machine grows it slowly). The form that spins as it is built
// is no trouble here: recognition draws form fields only as far as their
// appearances go, and its page is white.
TEST_F(VelnoDocOcr, PagesThatStopThePageHelper) {
  struct Case {
    const char* fixture;
    std::vector<std::string> outputs;  // any of them
  };
  const Case cases[] = {
      {"self_drawing_form.pdf",
       {"page 1 of 1\nRendering the page needed too much memory and was stopped.\n",
        "page 1 of 1\nRendering the page took too long and was stopped.\n"}},
      {"spinning_form.pdf", {"page 1 of 1\nNo text was recognized.\nCheck the language setting and the scan quality.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto started = std::chrono::steady_clock::now();
    const auto run =
        velno_doc({"ocr", std::string(VELNO_SOURCE_DIR "/tests/protocol/fixtures/") + c.fixture, out(), "--lang", "en"});
    // The helper's time limit, 20 s, with time to spare for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(std::ranges::find(c.outputs, run.output), c.outputs.end()) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out()));
  }
}

TEST_F(VelnoDocOcr, NoRecognitionModuleIsTheEngineFailure) {
  const std::string in = write("scan.pdf", fixture::make_pdf({fixture::Page{100, 100, 0, ""}}));
  const auto bin = dir_ / "bin";
  std::filesystem::create_directory(bin);
  // The page helper beside it, as installed; only the recognition module is missing.
  for (const char* program : {"velno-doc", "velnopdf-render"}) {
    std::filesystem::copy_file(std::filesystem::path(VELNO_BINARY_DIR) / program, bin / program);
  }
  const auto run = testing::run_tool({(bin / "velno-doc").string(), "ocr", in, out(), "--lang", "en"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("cannot load velno-tesseract.so beside " + bin.string()), std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(out()));
}

}  // namespace
}  // namespace velno
