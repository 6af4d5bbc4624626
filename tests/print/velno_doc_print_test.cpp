// velno-doc print, run as a process against the private CUPS server, each
// run with a settings folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "../common/program_run.hpp"
#include "cups_fixture.hpp"
#include "cups_jobs.hpp"
#include "document_support.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

// The queue of the private CUPS server that these runs print to; cups_output_file gives where it
// writes what it prints.
constexpr const char* kQueue = "velno-test-doc";

fixture::Page filled(float width, float height) {
  fixture::Page page;
  page.width = width;
  page.height = height;
  // PDF operators: set a blue fill, draw a rectangle the size of the page and fill it, so each
  // page is covered in colour.
  page.content = "0 0 1 rg 0 0 " + std::to_string(width) + " " + std::to_string(height) + " re f";
  return page;
}

// Wraps an argument in single quotes so that paths with spaces or non-ASCII names reach the shell
// as one word.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

class VelnoDocPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    VELNO_REQUIRE_CUPS();
    testing::use_pinned_pdfium();
    dir_ = fixture::make_temp_dir("velno-doc-print");
    // Two Letter pages, 612 by 792 points, under a non-ASCII file name that also becomes the job
    // name.
    fixture::write_file(dir_ / "二頁.pdf", fixture::make_pdf({filled(612, 792), filled(612, 792)}));
  }
  void TearDown() override {
    // The error_code form keeps a failed removal from throwing in TearDown.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // velno-doc print ARGS with XDG_CONFIG_HOME at `config`.
  testing::ProgramRun print(const std::vector<std::string>& args,
                            const std::filesystem::path& config) {
    // XDG_CONFIG_HOME is set for this one command only, so each run's profiles land in the folder
    // the test gives.
    std::string command =
        "XDG_CONFIG_HOME=" + quoted(config.string()) + " " VELNO_BINARY_DIR "/velno-doc print";
    for (const auto& a : args) command += " " + quoted(a);
    return testing::run_program(command);
  }
  std::string in() const { return (dir_ / "二頁.pdf").string(); }
  std::filesystem::path profiles_file(const std::filesystem::path& config) const {
    return config / "velnoPDF" / "print_profiles.json";
  }

  std::filesystem::path dir_;
};

TEST_F(VelnoDocPrint, PrintsAsThePrintWindowAsksAndStoresTheProfile) {
  // Emptying the queue's output file first leaves only this run's pages in it.
  std::filesystem::resize_file(testing::cups_output_file(kQueue), 0);
  const auto run = print({in(), "--printer", kQueue, "--bw", "--duplex", "long", "--copies", "3",
                          "--orientation", "landscape", "--scale", "actual", "--placement", "right",
                          "--pages", "2-1", "--auto-paper", "612,792"},
                         dir_ / "config");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // On success, standard output holds only the job number and a newline.
  const int job = std::stoi(run.out);
  EXPECT_EQ(run.out, std::to_string(job) + "\n");
  ASSERT_EQ(testing::wait_for_job_end(job), 9);
  const auto attributes = testing::job_attributes(job);
  EXPECT_EQ(attributes.at("job-name"), "二頁.pdf");
  EXPECT_EQ(attributes.at("print-color-mode"), "monochrome");
  EXPECT_EQ(attributes.at("sides"), "two-sided-long-edge");
  EXPECT_EQ(attributes.at("copies"), "3");
  EXPECT_NE(attributes.at("media-col").find("x-dimension=21590 y-dimension=27940"),
            std::string::npos);  // Letter
  const auto sizes = testing::pdf_page_sizes(testing::cups_output_file(kQueue));
  ASSERT_EQ(sizes.size(), 2u);
  // Landscape turns the first page: 792 by 612 points, Letter's 215.9 by 279.4 mm sideways.
  EXPECT_NEAR(sizes[0].first, 792, 0.01);  // Letter turned
  EXPECT_NEAR(sizes[0].second, 612, 0.01);

  const auto text =
      testing::command_output("cat " + quoted(profiles_file(dir_ / "config").string()));
  // The profile file holds the black-and-white profile with the queue name and a base64 settings
  // blob, and null for colour, which this run did not use.
  EXPECT_TRUE(text.starts_with(
      "{\n  \"bw\": {\n    \"printer_name\": \"velno-test-doc\",\n    \"devmode_b64\": \""))
      << text;
  EXPECT_TRUE(text.ends_with("\"\n  },\n  \"color\": null\n}")) << text;
}

TEST_F(VelnoDocPrint, AnUnwritableSettingsFolderIsNoFailure) {
  // A file where the settings folder's parent should be.
  fixture::write_file(dir_ / "not-a-folder", {'x'});
  const auto run =
      print({in(), "--printer", kQueue, "--pages", "current:1"}, dir_ / "not-a-folder");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(run.out.empty());
  // The failed save is reported on one line of standard error, and nothing else is written there.
  EXPECT_TRUE(run.err.starts_with("[print_profiles] save failed: ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST_F(VelnoDocPrint, AnEmptyDocumentSendsNoJobAndStoresTheProfile) {
  fixture::write_file(dir_ / "empty.pdf", fixture::make_pdf({}));
  const auto before = testing::queue_jobs(kQueue);
  const auto run = print({(dir_ / "empty.pdf").string(), "--printer", kQueue}, dir_ / "config");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // No job number is printed and the queue's job list is unchanged, yet the profile file is
  // written.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing::queue_jobs(kQueue), before);
  EXPECT_TRUE(std::filesystem::exists(profiles_file(dir_ / "config")));
}

TEST_F(VelnoDocPrint, PasswordsAndFailures) {
  const auto locked = dir_ / "locked.pdf";
  // Encrypted with AES-256 under the password "pw" that the first run supplies.
  fixture::write_file(locked, fixture::encrypt_pdf(fixture::make_pdf({filled(200, 200)}), "pw",
                                                   "owner", fixture::Encryption::aes256));
  const auto config = dir_ / "config";
  auto run = print({locked.string(), "--printer", kQueue, "--password", "pw"}, config);
  EXPECT_EQ(run.exit_code, 0) << run.err;

  // Exit code 2 marks arguments refused before any work; 1 marks a failure met while running:
  // reading the PDF, opening the printer, starting the job or the queue's copy limit.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
  } cases[] = {
      {{locked.string(), "--printer", kQueue},
       1,
       "Failed to read PDF: The PDF needs a password, or the password is incorrect.\n"},
      {{in(), "--printer", "ghost"}, 1, "Could not open the printer.\n"},
      {{in(), "--printer", "velno-test-rejecting"}, 1, "Could not start the print job: "},
      {{in()}, 2, "velno-doc print: --printer NAME is required\n"},
      {{in(), "--printer", kQueue, "--duplex", "sideways"},
       2,
       "velno-doc print: --duplex is off|long|short\n"},
      {{in(), "--printer", kQueue, "--pages", "3-"},
       2,
       "velno-doc print: --pages A-B needs two page numbers\n"},
      {{in(), "--printer", kQueue, "--auto-paper", "595,0"},
       2,
       "velno-doc print: --auto-paper is W,H"},
      {{in(), "--printer", kQueue, "--copies", "-1"},
       2,
       "velno-doc print: --copies is a whole number from 1 to 999\n"},
      {{in(), "--printer", kQueue, "--copies", "1000"},
       2,
       "velno-doc print: --copies is a whole number from 1 to 999\n"},
      // The queue's limit (the server's MaxCopies), in the message.
      {{in(), "--printer", kQueue, "--copies", "20"}, 1, "This printer prints at most 10 copies (20 were asked for).\n"},
  };
  // The rejecting queue is made to refuse jobs before the loop, so its case fails when the job
  // starts.
  ASSERT_EQ(std::system("cupsreject velno-test-rejecting"), 0);
  for (const auto& c : cases) {
    run = print(c.args, config);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args.back() << ": " << run.err;
    // The libraries' own words come first, on lines of their own.
    std::string message = run.err;
    while (message.starts_with("[detail] ")) message.erase(0, message.find('\n') + 1);
    // Only the start is compared, since some messages go on with the print system's words or the
    // value given.
    EXPECT_TRUE(message.starts_with(c.err_start)) << run.err;
    // No failing run prints a job number.
    EXPECT_EQ(run.out, "") << c.args.back();
  }
}

}  // namespace
}  // namespace velno
