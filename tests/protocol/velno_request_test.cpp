// The velno-request harness, run as a process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/program_run.hpp"
#include "../engine/pdf_fixture.hpp"
#include "response_text.hpp"

namespace velno {
namespace {

// exit_code stays -1 unless run_program reports one. output holds stdout and stderr together.
struct HarnessRun {
  int exit_code = -1;
  std::string output;
};

// Arguments are the harness's own fixed texts and temporary paths, quoted for the shell.
HarnessRun run_harness(const std::string& arguments) {
  // The subshell sets VELNO_PDFIUM_DLL for the harness alone and merges stderr into stdout with
  // 2>&1, so usage messages reach `output`. `arguments` is pasted in unescaped, which is why paths
  // go through quoted().
  const testing::ProgramRun run = testing::run_program(
      "(VELNO_PDFIUM_DLL='" VELNO_SOURCE_DIR "/third_party/pdfium/libpdfium.so' '" VELNO_BINARY_DIR
      "/velno-request' " + arguments + " 2>&1)");
  return HarnessRun{run.exit_code, run.out};
}

class VelnoRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::make_temp_dir("harness");
    plain_ = dir_ / "plain.pdf";
    locked_ = dir_ / "locked.pdf";
    // Two blank letter-size pages. The locked copy uses AES-256, with "pw" as the user password
    // and "owner-pw" as the owner password.
    const auto pdf = fixture::make_pdf({{612, 792, 0, ""}, {612, 792, 0, ""}});
    fixture::write_file(plain_, pdf);
    fixture::write_file(locked_, fixture::encrypt_pdf(pdf, "pw", "owner-pw", fixture::Encryption::aes256));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string quoted(const std::filesystem::path& path) const { return "'" + path.string() + "'"; }

  std::filesystem::path dir_, plain_, locked_;
};

TEST_F(VelnoRequest, PrintsStatusHeadersAndBody) {
  // Output is the status line, then each header as "name: value" in response order, then a blank
  // line, then the body. 17 is the length of {"total_pages":2} and 29 that of
  // {"error":"password_required"}. Range 0-7 gives the 8 bytes "%PDF-1.7". The locked file needs
  // --password, or the answer is 401.
  const struct {
    std::string arguments;
    std::string output;
  } cases[] = {
      {"--pdf " + quoted(plain_) + " '/pdfium/doc.json?_=1'",
       "HTTP/1.1 200 OK\ncontent-type: application/json; charset=utf-8\nCache-Control: no-store\n"
       "content-length: 17\n\n{\"total_pages\":2}"},
      {"--pdf " + quoted(plain_) + " --header 'Range: bytes=0-7' /pdf",
       "HTTP/1.1 206 Partial Content\ncontent-type: application/pdf\naccept-ranges: bytes\n"
       "content-range: bytes 0-7/" + std::to_string(std::filesystem::file_size(plain_)) +
           "\ncontent-length: 8\ncontent-disposition: inline\n\n%PDF-1.7"},
      {"--pdf " + quoted(locked_) + " '/pdfium/page.json?page=1'",
       "HTTP/1.1 401 Unauthorized\ncontent-type: application/json; charset=utf-8\ncontent-length: 29\n\n"
       "{\"error\":\"password_required\"}"},
      {"--pdf " + quoted(locked_) + " --password pw '/pdfium/doc.json'",
       "HTTP/1.1 200 OK\ncontent-type: application/json; charset=utf-8\nCache-Control: no-store\n"
       "content-length: 17\n\n{\"total_pages\":2}"},
  };
  for (const auto& c : cases) {
    const HarnessRun run = run_harness(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.arguments;
    EXPECT_EQ(run.output, c.output) << c.arguments;
  }
}

// With --body-out the body goes to the file, so the printed output ends right after the blank
// line. The printed content-length must equal the written file's size, and the file must start
// with the PNG signature.
TEST_F(VelnoRequest, WritesTheBodyToAFile) {
  const auto out = dir_ / "page.png";
  const HarnessRun run = run_harness("--pdf " + quoted(plain_) + " --body-out " + quoted(out) +
                              " '/pdfium/page.fit.png?page=2&vw=1280&vh=800&dpr=2'");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.output.starts_with("HTTP/1.1 200 OK\ncontent-type: image/png\n")) << run.output;
  EXPECT_NE(run.output.find("X-Velno-Css-Height: 800\n"), std::string::npos) << run.output;
  EXPECT_TRUE(run.output.ends_with("\n\n"));
  std::string bytes(std::filesystem::file_size(out), '\0');
  std::ifstream(out, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_NE(run.output.find("content-length: " + std::to_string(bytes.size()) + "\n"), std::string::npos);
  EXPECT_TRUE(bytes.starts_with("\x89PNG"));
}

TEST_F(VelnoRequest, RefusesIncompleteCommands) {
  // Each is one way a command can be incomplete: no --pdf, no route, --pdf with no value, and a
  // header without a colon. Every one must exit with 2 and print the usage line.
  const std::string cases[] = {"/pdf", "--pdf " + quoted(plain_), "--pdf",
                               "--pdf " + quoted(plain_) + " --header NoColon /pdf"};
  for (const std::string& arguments : cases) {
    const HarnessRun run = run_harness(arguments);
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_NE(run.output.find("usage: velno-request"), std::string::npos) << arguments;
  }
}

}  // namespace
}  // namespace velno
