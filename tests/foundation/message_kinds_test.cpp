// Each kind of message as the user reads it, made where the program makes
// it, in both languages: the Japanese is the program's own wording, byte for
// byte, and every file name stays whole.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/handlers/export_handler.hpp"
#include "app/handlers/file_commands.hpp"
#include "base/atomic_file.hpp"
#include "document/merging.hpp"
#include "export/export_images.hpp"
#include "helper_client/helper_process_jobs.hpp"
#include "helper_client/page_helpers.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"
#include "platform/regular_file.hpp"
#include "print/printer_devices.hpp"
#include "render_helper/in_process_helper_jobs.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Saves and restores the language, and gives each test its own temporary folder, which TearDown
// removes with everything in it.
class MessageKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = current_language();
    dir_ = fixture::make_temp_dir("message-kinds");
  }
  void TearDown() override {
    set_language(saved_);
    fs::remove_all(dir_);
  }

  // A merge whose second file, of an awkward name, is damaged.
  Message failed_merge() const {
    // A valid one-page document to merge first.
    const Bytes good = fixture::make_blank_pdf(1);
    // Starts with a PDF header but has nothing readable after it, so parsing the second source
    // fails.
    const Bytes damaged{'%', 'P', 'D', 'F', '-', '1', '.', '4', ' ', 'x'};
    // The spaces, parentheses, braces and colon check that the name is inserted whole and its
    // "{copy}" is never taken for a place.
    const MergeSource sources[] = {{"good.pdf", good}, {"scan 3 (v2) {copy}: x.pdf", damaged}};
    auto merged = join_pdf_documents(sources);
    EXPECT_FALSE(merged);
    // On an unexpected success this returns an empty Message, so the case then fails on the text
    // comparison instead of reading error() from a success.
    return merged ? Message() : merge_failure_message(merged.error());
  }

  // Save As into a folder that is not there.
  Message failed_save() const {
    // The "gone" folder is never created, so replacing the file must fail.
    auto written = replace_file(dir_ / "gone" / "a.pdf", std::string_view("x"));
    EXPECT_FALSE(written);
    return Message("rt.save_failed_detail").with_message("detail", written ? Message() : written.error());
  }

  // An export whose second page's file appeared meanwhile.
  Message failed_export_page() const {
    // Exports two PNG pages at 72 dpi into a "pics" folder under the test folder.
    InProcessHelperJobs jobs;
    ExportImagesRequest request;
    request.png = true;
    request.dpi = 72;
    request.from = 1;
    request.to = 2;
    request.base_dir = dir_;
    request.folder_name = "pics";
    // The progress call-back writes the second page's file when it reports page 2, so creating
    // that file then fails. The message expects one page already written.
    auto exported = export_page_images(jobs, fixture::make_blank_pdf(2), std::nullopt, request,
                                       [this](std::uint32_t current, std::uint32_t) {
                                         if (current == 2) fixture::write_file(dir_ / "pics" / "page_0002.png", {'x'});
                                       });
    EXPECT_FALSE(exported);
    return exported ? Message() : export_failure_message(exported.error());
  }

  // A file to insert that cannot be read: gone, or a folder.
  static Message failed_read(const fs::path& path) {
    // Used both with a path that does not exist and with the test folder itself, which is not a
    // regular file.
    auto read = platform::read_regular_file(path);
    EXPECT_FALSE(read);
    return Message("rt.pdf_read_failed_detail").with_message("detail", read ? Message() : read.error());
  }

  std::string saved_;
  fs::path dir_;
};

// Builds each failure where the program builds it, then checks the shown text in Japanese and then
// in English.
TEST_F(MessageKinds, AreShownInEitherLanguageExactly) {
  // The file path that failed_save and the "file gone" case expect to appear whole in the text.
  const std::string missing = (dir_ / "gone" / "a.pdf").string();
  const std::string page = (dir_ / "pics" / "page_0002.png").string();
  struct Case {
    const char* kind;
    Message message;
    std::string ja, en;
  };
  // In the "print system" case the two languages differ in kind: Japanese shows a general message,
  // while English shows the printing system's own words.
  const Case cases[] = {
      {"merge", failed_merge(),
       "PDFの解析に失敗しました: ファイルが壊れているか、PDFとして読み取れません。 (scan 3 (v2) {copy}: x.pdf)",
       "Failed to parse PDF: The file is damaged or cannot be read as a PDF. (scan 3 (v2) {copy}: x.pdf)"},
      {"save", failed_save(), "保存に失敗しました: " + missing + " を作成できませんでした（ファイルまたはフォルダがありません）。",
       "Failed to save: " + missing + " could not be created (no such file or folder)."},
      {"file gone", failed_read(missing),
       "PDFの読み込みに失敗しました: " + missing + " を開けませんでした（ファイルまたはフォルダがありません）。",
       "Failed to read PDF: " + missing + " could not be opened (no such file or folder)."},
      {"folder", failed_read(dir_),
       "PDFの読み込みに失敗しました: " + dir_.string() + ": 通常のファイルではありません",
       "Failed to read PDF: " + dir_.string() + ": not a regular file"},
      {"export page", failed_export_page(),
       "ファイル作成に失敗しました: " + page + " を作成できませんでした（既に存在します）。（書き出し済みのページ: 1）",
       "Failed to create the file: " + page + " could not be created (it already exists). (pages already written: 1)"},
      {"viewer", default_viewer_failure("Failed to execute child process “evince” (No such file or directory)"),
       "PDFビューアーの起動に失敗しました: Failed to execute child process “evince” (No such file or directory)",
       "Failed to launch the PDF viewer: Failed to execute child process “evince” (No such file or directory)"},
      {"print system", print::print_system_failure("Printer not accepting jobs."),
       "予期しないエラーが発生しました（詳細はエラー出力に記録しました）。", "Printer not accepting jobs."},
      {"page stop", helper_failure_message({HelperFailure::Kind::timed_out, "no answer within the time limit"}),
       "ページの描画に時間がかかりすぎたため中止しました。", "Rendering the page took too long and was stopped."},
      {"merge stop",
       document_operation_stop_message(DocumentOperationKind::merge_files, {HelperFailure::Kind::out_of_memory, ""}),
       "ファイルの結合に必要なメモリーが多すぎるため中止しました。",
       "Merging the files needed too much memory and was stopped."},
  };
  // ASSERT stops the test if either language cannot be set, since every comparison below depends
  // on it.
  for (const char* language : {"ja", "en"}) {
    ASSERT_TRUE(set_language(language));
    for (const Case& c : cases) {
      // Picks the Japanese or English expectation by the language now set.
      EXPECT_EQ(word(c.message), std::string(language) == "ja" ? c.ja : c.en) << language << " " << c.kind;
    }
  }
}

// The libraries' and the system's words go to standard error, never into the text.
TEST_F(MessageKinds, KeepTheLibrariesWordsForStandardError) {
  ASSERT_TRUE(set_language("en"));
  // Built with English set; the library's words must appear only in the details.
  const Message merge = failed_merge();
  // The merge failure carries exactly one detail, and it starts with "document: ".
  ASSERT_EQ(message_details(merge).size(), 1u);
  EXPECT_TRUE(message_details(merge)[0].starts_with("document: ")) << merge;
  const Message save = failed_save();
  // The save failure's single detail names the path and the system's reason.
  EXPECT_EQ(message_details(save),
            std::vector<std::string>{"cannot create " + (dir_ / "gone" / "a.pdf").string() + ": No such file or directory"});
  ::testing::internal::CaptureStderr();
  const std::string shown = shown_text(save);
  // shown_text writes each detail on its own line prefixed with "[detail] ".
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[detail] " + message_details(save)[0] + "\n");
  // The text it returns is the same as word() gives, with no detail added.
  EXPECT_EQ(shown, word(save));
}

}  // namespace
}  // namespace velno
