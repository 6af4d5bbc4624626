// The merge job's steps outside the window: the typed file name, the files the
// job takes along, and writing the result without ever replacing a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/handlers/merge_job.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The Japanese wording expected while the language is "ja": kRequired for input that trims to
// nothing, kInvalid for a name with a forbidden character or one that is only "." or "..".
constexpr const char* kRequired = "保存ファイル名を入力してください。";
constexpr const char* kInvalid = "保存ファイル名に使用できない文字が含まれています。";

TEST(MergeFileName, Normalised) {
  set_language("ja");
  // Each accepted input with the name it becomes. Plain and ideographic (U+3000) spaces around the
  // name are trimmed, and inner spaces stay. ".pdf" is appended unless the name already ends in it
  // in any letter case, so "a.pdf.txt" gains it, ".pdf" keeps its form and "..." becomes
  // "....pdf".
  const std::vector<std::pair<std::string, std::string>> accepted{
      {"merged", "merged.pdf"},
      {"merged.PDF", "merged.PDF"},
      {" out.pdf ", "out.pdf"},
      {"\u3000結合\u3000", "結合.pdf"},
      {"a.pdf.txt", "a.pdf.txt.pdf"},
      {".pdf", ".pdf"},
      {"...", "....pdf"},
      {"X.PDF", "X.PDF"},
      {"a b", "a b.pdf"},
  };
  for (const auto& [typed, name] : accepted) {
    auto normalized = normalize_merge_filename(typed);
    // ASSERT rather than EXPECT, so a refused name stops here before the next line dereferences an
    // error.
    ASSERT_TRUE(normalized) << typed << ": " << normalized.error();
    EXPECT_EQ(*normalized, name) << typed;
  }
  // Trimming comes before every other check, so blank input gives kRequired and " .. " counts as
  // "..". The literal "a\x7f" is split from "b" so the hex escape does not swallow the b. The
  // std::string length of 3 keeps the embedded NUL that a plain C string would end at.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"", kRequired},
      {"   ", kRequired},
      {"\u3000", kRequired},
      {"a:b", kInvalid},
      {"dir/x", kInvalid},
      {"dir\\x", kInvalid},
      {"a*b", kInvalid},
      {"a?b", kInvalid},
      {"a\"b", kInvalid},
      {"a<b", kInvalid},
      {"a>b", kInvalid},
      {"a|b", kInvalid},
      {".", kInvalid},
      {"..", kInvalid},
      {" .. ", kInvalid},
      {"a\tb", kInvalid},
      {"a\x7f"
       "b",
       kInvalid},
      {"a\u0085b", kInvalid},
      {std::string("a\0b", 3), kInvalid},
  };
  for (const auto& [typed, message] : refused) {
    auto normalized = normalize_merge_filename(typed);
    // If a name is wrongly accepted, the failure prints the name it was turned into.
    ASSERT_FALSE(normalized) << typed << " gave " << *normalized;
    EXPECT_EQ(normalized.error(), message) << typed;
  }
  // The same blank input gives English wording once the language is "en", so the message follows
  // the current language. The language is set back to "ja" for the tests that follow.
  set_language("en");
  EXPECT_EQ(normalize_merge_filename(" ").error(), "Please enter a file name.");
  set_language("ja");
}

class MergeJob : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("ja");
    // Each test gets a fresh folder, which TearDown removes whole, and two in-memory inputs of two
    // and three blank pages.
    dir_ = fixture::make_temp_dir("merge-job");
    files_ = {{"a.pdf", std::make_shared<const Bytes>(fixture::make_blank_pdf(2))},
              {"b.pdf", std::make_shared<const Bytes>(fixture::make_blank_pdf(3))}};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::vector<MergeJobFile> files_;
  // The merge runs as a page helper runs it, in this process.
  InProcessHelperJobs jobs_;
};

TEST_F(MergeJob, WritesANewFile) {
  const auto target = dir_ / "merged.pdf";
  const JobResult result = merge_job_thread_body(jobs_, files_, target);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(word(result.message), "保存しました: " + target.string());
  // 2 + 3 pages from the two inputs.
  EXPECT_EQ(fixture::page_count(fixture::read_file(target)), 5);
}

TEST_F(MergeJob, NeverReplacesAFile) {
  const auto target = dir_ / "taken.pdf";
  // A file already sits at the target. The job must fail and leave its bytes as they were. The
  // folder must then hold just that one file, so no temporary or partial output is left beside it.
  fixture::write_file(target, {'m', 'i', 'n', 'e'});
  const JobResult result = merge_job_thread_body(jobs_, files_, target);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(word(result.message), "同名のファイルが既に存在します。別名を指定してください。");
  EXPECT_EQ(fixture::read_file(target), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(MergeJob, AWriteFailureSaysTheSaveFailedAndWhy) {
  // The folder "missing" is never made, so the write fails. The text must start with the
  // save-failure wording, hold the whole target path and give the missing-file-or-folder reason.
  const auto target = dir_ / "missing" / "merged.pdf";
  const JobResult result = merge_job_thread_body(jobs_, files_, target);
  EXPECT_FALSE(result.ok);
  // The page shows the text as it is: the save failure, the file and the reason.
  const std::string shown = word(result.message);
  EXPECT_TRUE(shown.starts_with("保存に失敗しました: ")) << shown;
  EXPECT_NE(shown.find(target.string()), std::string::npos) << shown;
  EXPECT_NE(shown.find("ファイルまたはフォルダがありません"), std::string::npos) << shown;
}

TEST_F(MergeJob, AMergeFailureWritesNothing) {
  // A third input that is not a PDF. The failure text ends with its name in parentheses, and the
  // folder stays empty because nothing is written when the merge itself fails.
  files_.push_back({"bad.pdf", std::make_shared<const Bytes>(Bytes{'n', 'o'})});
  const JobResult result = merge_job_thread_body(jobs_, files_, dir_ / "merged.pdf");
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(word(result.message).ends_with(" (bad.pdf)")) << word(result.message);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace velno
