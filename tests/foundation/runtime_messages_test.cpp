// The failure texts of the document, export, recognition, print and merge
// modules in both languages: each is shown in the interface's language, its
// details included, and none shows the words of a library.
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/handlers/merge_job.hpp"
#include "app/protocol/helper_pdfium_jobs.hpp"
#include "app/protocol/page_helpers.hpp"
#include "document/page_numbers.hpp"
#include "engine/pdfium_error.hpp"
#include "engine/pdfium_search.hpp"
#include "export/export_images.hpp"
#include "ocr/ocr_engine.hpp"
#include "pdf_fixture.hpp"
#include "print/print_job.hpp"
#include "print/printer_devices.hpp"
#include "render_helper/in_process_pdfium_jobs.hpp"
#include "render_helper/merging.hpp"
#include "render_helper/pdf_delete.hpp"
#include "render_helper/pdf_encrypt.hpp"
#include "render_helper/pdf_extract.hpp"
#include "render_helper/pdf_insert.hpp"
#include "render_helper/read_back.hpp"

namespace velno {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Renders a failed result as its error text, and a successful one as the "(no failure)" marker,
// which the first test rejects so that a module call that unexpectedly succeeds is caught.
template <typename T>
std::string failure_of(const std::expected<T, std::string>& result) {
  // The marker text is chosen to stand apart from every real failure text, since the test compares
  // against it directly.
  return result ? std::string("(no failure)") : result.error();
}
// The same for results whose error is a Message: the error is made into text through
// japanese_text, so it is composed in Japanese whatever language is in force.
template <typename T>
std::string failure_of(const std::expected<T, Message>& result) {
  return result ? std::string("(no failure)") : japanese_text(result.error());
}

// Fixture that runs each test in Japanese and puts the earlier language back afterwards.
class RuntimeMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can restore it and the switch does not leak into other tests.
    saved_ = current_language();
    // The module texts are composed while Japanese is in force, and the first test checks each of
    // them for Japanese; if the switch fails, the test stops here.
    ASSERT_TRUE(set_language("ja"));
  }
  void TearDown() override { set_language(saved_); }

  // Every failure text the modules give, made by the modules where a small
  // fixture makes them fail, else by the builders and texts they fail with.
  std::vector<std::string> module_failures() {
    // Bytes that no PDF parser accepts, so every call given them as a document fails at the read.
    const Bytes not_pdf{'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'};
    // One- and three-page blank documents. Deleting the current page of a one-page document, the
    // pages before page 1 or the pages after page 3 of three, or inserting at page 5, are all
    // expected to fail.
    const Bytes one = fixture::make_blank_pdf(1);
    const Bytes three = fixture::make_blank_pdf(3);
    // Encrypted with a user and an owner password, so re-encrypting it with no password or with a
    // wrong one must fail.
    const Bytes locked = fixture::encrypt_pdf(three, "pw", "owner", fixture::Encryption::aes256);
    // PDFium code 3 carries the detail "not a PDF or damaged"; the first test expects that detail
    // on standard error.
    const std::string pdfium_code_3 = PdfiumError::from_last_error(3).message();
    // Texts made by the modules themselves come first in each group. The hand-written ones copy
    // the module form "Japanese prefix: detail", where the detail holds library or system words
    // that localize_runtime_message must drop or translate.
    std::vector<std::string> texts = {
        // Documents.
        failure_of(extract_pages(not_pdf, PageNumbers{1})),
        failure_of(extract_pages(three, PageNumbers{})),
        failure_of(extract_pages(three, PageNumbers{5})),
        failure_of(delete_pages_by_mode(one, 1, DeleteMode::current)),
        failure_of(delete_pages_by_mode(three, 1, DeleteMode::before_current)),
        failure_of(delete_pages_by_mode(three, 3, DeleteMode::after_current)),
        failure_of(insert_pdf_pages(one, not_pdf, 1)),
        failure_of(insert_pdf_pages(not_pdf, one, 1)),
        failure_of(insert_pdf_pages(one, one, 5)),
        failure_of(encrypt_with_password(one, std::nullopt, "")),
        failure_of(encrypt_with_password(locked, std::nullopt, "new")),
        failure_of(encrypt_with_password(locked, std::string("wrong"), "new")),
        japanese_text(page_range_message(30)),
        "PDFの読み込みに失敗しました: " + pdfium_code_3,
        "ページ取得に失敗しました: " + PdfiumError::page_index("7 of 3").message(),
        "回転情報取得に失敗しました: " + PdfiumError::failed("FPDFPage_GetRotation").message(),
        "回転後PDFの生成に失敗しました: " + PdfiumError::failed("FPDF_SaveAsCopy").message(),
        "回転ページが指定されていません。", "回転角は90°単位で指定してください。", "PDFにページがありません。",
        "パスワード付きPDFです。先にパスワードを入力してください。",
        "pdfiumのロードに失敗しました: cannot map the library",
        "PDFの復号に失敗しました（パスワードが違います）", "復号PDFの生成に失敗しました",
        "挿入するPDFにページがありません。", "PDFの形式が不正です（Pages参照が見つかりません）",
        "ページ辞書の取得に失敗しました: object 4 0 is damaged", "ページ情報の取得に失敗しました。",
        "挿入後PDFの生成に失敗しました: disk full", "保存用PDFの生成に失敗しました: disk full",
        "削除後のPDFにページがありません。", "暗号化設定の生成に失敗しました: bad key",
        "暗号化PDFの生成に失敗しました: disk full",
        // Saving, and the page server.
        "上書き保存に失敗しました: cannot write /home/u/a.pdf: Read-only file system",
        "保存に失敗しました: cannot create /home/u/b.pdf: Permission denied",
        "PNGエンコードに失敗しました: out of memory",
        // Export.
        failure_of(check_export_folder_name("")),
        failure_of(check_export_folder_name("a/b")),
        japanese_text(export_err_render(Message::of_text(PdfiumError::failed("FPDFBitmap_CreateEx").message()))),
        japanese_text(export_err_png_encode(Message::of_text("out of memory"))),
        japanese_text(export_err_write(Message::of_text("cannot write /out/p1.png: No space left on device"))),
        "同名のフォルダが既に存在します。別名を指定してください。",
        "フォルダ作成に失敗しました: cannot create /out/doc: Permission denied",
        "JPEGエンコードに失敗しました: the page image is 70000 pixels wide",
        "ファイル作成に失敗しました: cannot create /out/p1.jpg: File exists",
        "レンダリング画像のサイズが不正です。",
        // Recognition.
        failure_of(create_ocr_engine("ja", fs::path(VELNO_BINARY_DIR) / "no-tessdata")),
        japanese_text(Message("rt.ocr_no_text")),
        "OCR認識の開始に失敗しました: no image", "OCR認識の完了に失敗しました: stopped",
        "OCR結果(行)の取得に失敗しました: no iterator",
        "OCRエンジンの作成に失敗しました: Tesseract did not start",
        "3ページ目の取得に失敗しました: " + PdfiumError::from_last_error(6).message(),
        "3ページ目のレンダリングに失敗しました: " + PdfiumError::failed("FPDF_RenderPageBitmap").message(),
        "OCR済みPDF保存失敗: " + PdfiumError::failed("FPDF_SaveAsCopy").message(),
        // Printing.
        japanese_text(Message(std::string(print::kOpenPrinterFailed))),
        japanese_text(Message(std::string(print::kDevModeFailed))),
        japanese_text(Message(std::string(print::kPropertiesCancelled))),
        japanese_text(Message(std::string(print::kPropertiesFailed))),
        japanese_text(Message(std::string(print::kDevModeInvalid))),
        "プリンターの準備に失敗しました: the queue is gone",
        japanese_text(Message(std::string(print::kPaperFactsFailed))),
        japanese_text(Message(std::string(print::kPaperSizeFailed))),
        "印刷ジョブを開始できませんでした: the printer is stopped",
        "ページ取得に失敗しました: " + PdfiumError::page_index("4 of 3").message(),
        "レンダリングに失敗しました: a page image of 1 x 1 is too small",
        japanese_text(Message(std::string(print::kPrintFailed))),
    };
    // Every way a page helper leaves a job unfinished.
    for (HelperFailure::Kind kind : {HelperFailure::Kind::timed_out, HelperFailure::Kind::out_of_memory,
                                     HelperFailure::Kind::crashed, HelperFailure::Kind::not_started}) {
      // The same Latin detail is given to each kind, and it must not reach the shown text.
      texts.push_back(japanese_text(helper_failure_message(HelperFailure{kind, "the page helper cannot be started: no such file"})));
    }
    // Every way the library search and the reads of PDFium end.
    for (unsigned long code = 1; code <= 6; ++code) {
      // Each last-error code from 1 through 6, so every PDFium read outcome is composed once.
      texts.push_back(std::string("PDF読み込みに失敗しました: ") + PdfiumError::from_last_error(code).message());
    }
    texts.push_back(std::string("PDF読み込みに失敗しました: ") + PdfiumError::file_error("No such file").message());
    // Merge failures and its failed write, made in Japanese.
    using Kind = MergeFailure::Kind;
    for (Kind kind : {Kind::no_files, Kind::parse, Kind::parse_named, Kind::no_pages, Kind::invalid_pages_ref,
                      Kind::page_dict_fetch, Kind::page_dict_invalid, Kind::output}) {
      // Each merge failure carries the detail "qpdf says no", which must appear only on standard
      // error as a "[detail]" line.
      texts.push_back(japanese_text(merge_failure_message(MergeFailure{kind, Message::of_text("qpdf says no"), "b.pdf"})));
    }
    // A real merge into a folder that does not exist, so the output write fails and the job's own
    // message is used.
    InProcessPdfiumJobs jobs;
    texts.push_back(japanese_text(merge_job_thread_body(jobs, {{"a.pdf", std::make_shared<const Bytes>(one)}},
                                                        fs::path(VELNO_BINARY_DIR) / "missing-folder" / "merged.pdf")
                                      .message));
    // Every way a page helper stops a document operation, named by it.
    for (std::uint8_t kind = 1; kind <= static_cast<std::uint8_t>(kLastDocumentOperationKind); ++kind) {
      // Every document operation kind from 1 up to kLastDocumentOperationKind, crossed with three
      // stop kinds and an empty detail.
      for (HelperFailure::Kind stop :
           {HelperFailure::Kind::timed_out, HelperFailure::Kind::out_of_memory, HelperFailure::Kind::crashed}) {
        texts.push_back(japanese_text(document_operation_stop_message(static_cast<DocumentOperationKind>(kind), {stop, ""})));
      }
    }
    // A new document that does not read back.
    texts.push_back(failure_of(check_reads_back(not_pdf, std::nullopt, {})));
    // Composed by hand in the form of the read-back failure, naming the page number.
    texts.push_back("新しく作ったPDFの2ページ目を読み直せないため中止しました。");
    return texts;
  }

  // The language in force before SetUp switched to Japanese.
  std::string saved_;
};

// The words of libraries and of the system the failures above carry.
const char* const kLibraryWords[] = {
    "PDFium error", "PDFium call failed", "page index out of range", "cannot open the file", "No such file",
    "document:", "unable to find trailer", "invalid password", "qpdf says no", "object 4 0 is damaged", "disk full",
    "bad key", "cannot map the library", "out of memory", "Read-only file system", "Permission denied",
    "No space left on device", "File exists", "cannot write", "cannot create", "Cache directory error",
    "70000 pixels", "Tesseract did not start", "no image", "no iterator", "the queue is gone",
    "the printer is stopped", "a page image of 1 x 1", "the page helper cannot be started", ": bad", ": worse",
    "FPDF", "no-tessdata", "U+0000",
};

// Latin words left in a Japanese text once its paths, file names and the
// names of formats, libraries, packages and of the PDF's own entries (Pages)
// are taken out.
std::string latin_words(const std::string& text) {
  // Removes what may stay in Latin letters in a Japanese text: paths from a slash up to white
  // space or a full-width parenthesis, .pdf file names, the setup script and library names, and,
  // as whole words only, the names of formats and libraries and the PDF entry Pages.
  static const std::regex kNames(
      R"((/[^\s（）]*)|(\S+\.pdf)|scripts/setup\.sh|VELNO_PDFIUM_DLL|libpdfium\.so|tesseract-ocr-jpn|)"
      R"(\b([Pp][Dd][Ff]ium|PDF|OCR|PNG|JPEG|Pages)\b)");
  // A word is two or more Latin letters, so a single letter such as the x in "1〜x" is not counted.
  static const std::regex kWord("[A-Za-z]{2,}");
  // Each removed name becomes a space, so the letters on either side of it cannot join into a new
  // word.
  const std::string rest = std::regex_replace(text, kNames, " ");
  std::string words;
  // Each leftover word is followed by a space. For example, "失敗: cannot write /home/u/a.pdf" loses
  // its path and yields "cannot write ", while a text with nothing left yields "".
  for (std::sregex_iterator it(rest.begin(), rest.end(), kWord), end; it != end; ++it) words += it->str() + " ";
  return words;
}

TEST_F(RuntimeMessages, EveryModuleFailureIsShownInTheLanguageWithoutLibraryWords) {
  // Built under Japanese, so the module-made texts are Japanese before they are localized.
  const std::vector<std::string> texts = module_failures();
  ::testing::internal::CaptureStderr();
  // First pass: shown in Japanese, no Latin words and no library words may remain.
  for (const std::string& text : texts) {
    // ASSERT, because a successful call leaves no text worth checking further.
    ASSERT_NE(text, "(no failure)");
    EXPECT_TRUE(has_japanese(text)) << "composed in Japanese: " << text;
    const std::string japanese = localize_runtime_message(text);
    EXPECT_EQ(latin_words(japanese), "") << text << "\n -> " << japanese;
    for (const char* words : kLibraryWords) EXPECT_FALSE(japanese.contains(words)) << text << "\n -> " << japanese;
  }
  // Second pass: the same texts shown in English. TearDown restores the earlier language.
  ASSERT_TRUE(set_language("en"));
  for (const std::string& text : texts) {
    const std::string english = localize_runtime_message(text);
    // An English text must keep no Japanese, so every Japanese prefix has an English sentence.
    EXPECT_FALSE(has_japanese(english)) << text << "\n -> " << english;
    for (const char* words : kLibraryWords) EXPECT_FALSE(english.contains(words)) << text << "\n -> " << english;
  }
  // They went to standard error.
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Details dropped from the shown texts go to standard error as "[detail] ..." lines, and two of
  // them are checked here.
  EXPECT_TRUE(written.contains("[detail] qpdf says no\n")) << written;
  EXPECT_TRUE(written.contains("[detail] PDFium error 3 (not a PDF or damaged)\n")) << written;
}

// Exact expected texts in both languages for a few inputs: a plain cause after what failed, a page
// range, a sentence kept whole, and paths kept in place.
TEST_F(RuntimeMessages, TheyTellWhatHappenedAndWhatToDo) {
  struct Case {
    std::string text, ja, en;
  };
  // Each case holds the input and the exact result expected in Japanese and in English. A text
  // that is already shown as it stands, such as the printer sentence, is expected to come back
  // unchanged in Japanese.
  const Case cases[] = {
      // A file that is not a PDF: the plain sentence after what failed.
      {std::string("PDF読み込みに失敗しました: ") + PdfiumError::from_last_error(3).message(),
       "PDF読み込みに失敗しました: PDFではないか、ファイルが壊れています。",
       "Failed to read PDF: The file is not a PDF or is damaged."},
      {japanese_text(page_range_message(30)), "ページ範囲が不正です（1〜30の範囲で指定してください）",
       "Invalid page range (enter pages from 1 to 30)"},
      {"プリンターの設定を読み取れませんでした。", "プリンターの設定を読み取れませんでした。",
       "Could not read the printer's settings."},
      {"3ページ目の取得に失敗しました: " + PdfiumError::page_index("3 of 2").message(),
       "3ページ目の取得に失敗しました: そのページはありません。", "Failed to get page 3: The page does not exist."},
      // A save target that is not written over, named in the sentence.
      {"保存に失敗しました: /dev/full: 通常のファイルではありません", "保存に失敗しました: /dev/full: 通常のファイルではありません",
       "Failed to save: /dev/full: not a regular file"},
      {"上書き保存に失敗しました: /home/u/a.pdf: 読み取り専用のファイルです",
       "上書き保存に失敗しました: /home/u/a.pdf: 読み取り専用のファイルです",
       "Failed to overwrite file: /home/u/a.pdf: the file is read-only"},
      {"フォルダ作成に失敗しました: cannot create /out/doc: Permission denied",
       "フォルダ作成に失敗しました: /out/doc を作成できませんでした（アクセスが拒否されました）。",
       "Failed to create the folder: /out/doc could not be created (access denied)."},
      // A number stands only where the pattern has one.
      {"ページ範囲が不正です（1〜x の範囲で指定してください）", "ページ範囲が不正です（1〜x の範囲で指定してください）",
       "ページ範囲が不正です（1〜x の範囲で指定してください）"},
  };
  // The same cases are run under each language. The last case has x where the pattern has a
  // number, so it is expected back unchanged in both.
  for (const char* lang : {"ja", "en"}) {
    ASSERT_TRUE(set_language(lang));
    for (const Case& c : cases) {
      EXPECT_EQ(localize_runtime_message(c.text), lang == std::string("ja") ? c.ja : c.en) << lang << ": " << c.text;
    }
  }
}

}  // namespace
}  // namespace velno
