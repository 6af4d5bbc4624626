// Protection through edits and copies, on documents protected by qpdf's own
// tool and read back with qpdf and poppler: an edit keeps the protection as it
// was (revision, algorithm, owner password, permissions, metadata), a copy
// has none.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../common/pdfium_jobs_fixture.hpp"
#include "document/merging.hpp"
#include "document/pdf_delete.hpp"
#include "document/pdf_encrypt.hpp"
#include "document/pdf_extract.hpp"
#include "document/pdf_insert.hpp"
#include "document/pdf_merge.hpp"
#include "document/protected_edit.hpp"
#include "document_requests/document_operations.hpp"
#include "document_requests/pdf_rotate.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "ocr/ocr_job.hpp"
#include "pdf_fixture.hpp"
#include "platform/text_recognizer.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::run_tool;
using testing::TempPdf;

// Three pages with a shape and no text, so recognition has each to read.
Bytes three_pages() {
  std::vector<fixture::Page> pages(3, fixture::Page{612, 792, 0, "0 0 1 rg 72 600 200 100 re f"});
  return fixture::make_pdf(pages);
}

// `plain` protected by the qpdf program with `options` (those before the file names).
Bytes protect_with_qpdf(const Bytes& plain, const std::vector<std::string>& options) {
  const TempPdf in(plain);
  const std::string out = in.path + ".locked.pdf";
  std::vector<std::string> argv{"qpdf"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(in.path);
  argv.push_back(out);
  const auto run = run_tool(argv);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  Bytes locked = fixture::read_file(out);
  std::filesystem::remove(out);
  return locked;
}

// What `qpdf --show-encryption` and qpdf's JSON report with the owner
// password (revision, version, key length, permissions, the methods for
// streams, strings and files), then the encryption dictionary itself (its
// O and U entries hold the passwords) and the first file identifier, from
// which revisions up to 4 derive the key.
std::string encryption_of(const Bytes& pdf, const std::string& owner) {
  const TempPdf file(pdf);
  std::string shown = run_tool({"qpdf", "--show-encryption", "--password=" + owner, file.path}).output;
  shown += run_tool({"qpdf", "--json", "--json-key=encrypt", "--password=" + owner, file.path}).output;
  QPDF document;
  document.processMemoryFile("shown", reinterpret_cast<const char*>(pdf.data()), pdf.size(), owner.c_str());
  QPDFObjectHandle trailer = document.getTrailer();
  if (trailer.hasKey("/Encrypt")) {
    shown += trailer.getKey("/Encrypt").unparseResolved();
    shown += trailer.getKey("/ID").getArrayItem(0).unparse();
  }
  return shown;
}

// The page count qpdf reads with `password`, or -1 when that does not open the file.
int qpdf_pages(const Bytes& pdf, const std::string& password) {
  const TempPdf file(pdf);
  const auto run = run_tool({"qpdf", "--show-npages", "--password=" + password, file.path});
  return run.exit_code == 0 ? std::stoi(run.output) : -1;
}

// Whether poppler opens the file with `flag` ("-upw" or "-opw") and `password`.
bool poppler_opens(const Bytes& pdf, const std::string& flag, const std::string& password) {
  const TempPdf file(pdf);
  return run_tool({"pdfinfo", flag, password, file.path}).exit_code == 0;
}

std::string poppler_text(const Bytes& pdf, const std::string& owner) {
  const TempPdf file(pdf);
  return run_tool({"pdftotext", "-opw", owner, file.path, "-"}).output;
}

// Every page image is read as one line with the word "fake".
struct FakeRecognizer : platform::TextRecognizer {
  std::expected<std::vector<OcrLine>, platform::RecognizeFailure> recognize(std::span<const std::uint8_t>,
                                                                            std::uint32_t,
                                                                            std::uint32_t) override {
    OcrLine line;
    line.words = {OcrWord{"fake", 200, 200, 100, 40}};
    line.baseline_x1 = 200;
    line.baseline_y1 = line.baseline_y2 = 232;
    line.baseline_x2 = 300;
    line.ascent = 30;
    line.descent = 10;
    return std::vector<OcrLine>{line};
  }
};

OcrEngineFactory fake_engines() {
  return [](std::string_view) -> std::expected<OcrEngine, Message> {
    return std::make_unique<FakeRecognizer>();
  };
}

struct Kind {
  const char* name;
  std::vector<std::string> qpdf_options;
  std::string user;
  std::string owner;
};

const Kind kKinds[] = {
    {"AES-256 (R6), user and owner passwords, low-quality printing, no modifying",
     {"--encrypt", "user pw", "owner pw", "256", "--print=low", "--modify=none", "--"}, "user pw", "owner pw"},
    {"AES-128 (R4), metadata in clear, no extracting",
     {"--encrypt", "user pw", "owner pw", "128", "--use-aes=y", "--cleartext-metadata", "--extract=n", "--"},
     "user pw", "owner pw"},
    {"RC4 128 (R3), no annotating",
     {"--allow-weak-crypto", "--encrypt", "user pw", "owner pw", "128", "--use-aes=n", "--annotate=n", "--"},
     "user pw", "owner pw"},
    // qpdf alone writes such a document again with AES-128.
    {"RC4 128 (R4), no printing",
     {"--allow-weak-crypto", "--encrypt", "user pw", "owner pw", "128", "--use-aes=n", "--force-V4", "--print=none",
      "--"},
     "user pw", "owner pw"},
    {"owner password only (R6), no modifying",
     {"--encrypt", "", "owner pw", "256", "--modify=none", "--"}, "", "owner pw"},
};

// One edit as the program makes it, with the password the document was
// opened with (none when it opened without one); the pages it leaves and
// what else shows it was made.
struct Edit {
  const char* name;
  std::function<std::expected<Bytes, std::string>(const Bytes&, const std::optional<std::string>&)> run;
  int pages;
  std::function<void(const Bytes&, const Kind&)> made;
};

const std::vector<Edit>& edits() {
  static const std::vector<Edit> all = {
      {"rotate",
       [](const Bytes& pdf, const std::optional<std::string>& password) -> std::expected<Bytes, std::string> {
         auto result = rotate_pdf(testing::in_process_pdfium(), pdf, password, PageNumbers{2}, 90);
         if (!result) return std::unexpected(japanese_text(result.error()));
         return std::move(*result);
       },
       3,
       [](const Bytes& out, const Kind& kind) {
         EXPECT_EQ(testing::page_rotations(out, kind.owner), (std::vector<int>{0, 90, 0}));
       }},
      {"insert",
       [](const Bytes& pdf, const std::optional<std::string>& password) -> std::expected<Bytes, std::string> {
         auto result = insert_document_pages(testing::in_process_pdfium(), pdf, password,
                                             fixture::make_blank_pdf(2), InsertAt::after_last, 1);
         if (!result) return std::unexpected(japanese_text(result.error()));
         return std::move(result->bytes);
       },
       5, nullptr},
      {"delete",
       [](const Bytes& pdf, const std::optional<std::string>& password) -> std::expected<Bytes, std::string> {
         auto result = delete_document_pages(testing::in_process_pdfium(), pdf, password, 1, DeleteMode::current);
         if (!result) return std::unexpected(japanese_text(result.error()));
         return std::move(result->bytes);
       },
       2, nullptr},
      {"recognition",
       [](const Bytes& pdf, const std::optional<std::string>& password) -> std::expected<Bytes, std::string> {
         static const std::shared_ptr<HelperJobs> pdfium = testing::helper_jobs();
         auto result = run_ocr_job(*pdfium, OcrJob{pdf, password, OcrOptions{}}, nullptr, fake_engines());
         if (!result) return std::unexpected(japanese_text(result.error()));
         return std::move(*result);
       },
       3,
       [](const Bytes& out, const Kind& kind) {
         EXPECT_NE(poppler_text(out, kind.owner).find("fake"), std::string::npos);
       }},
      {"save with the same password",
       [](const Bytes& pdf, const std::optional<std::string>& password) -> std::expected<Bytes, std::string> {
         // The user types the password the document opens with; without one, its owner password.
         auto result = protect_document_again(testing::in_process_pdfium(), pdf, password.value_or("owner pw"));
         if (!result) return std::unexpected(japanese_text(result.error()));
         return std::move(*result);
       },
       3, nullptr},
  };
  return all;
}

class Protection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::use_pinned_pdfium(); }
};

TEST_F(Protection, EveryEditKeepsTheProtectionAsItWas) {
  const Bytes plain = three_pages();
  for (const Kind& kind : kKinds) {
    const Bytes locked = protect_with_qpdf(plain, kind.qpdf_options);
    const std::string before = encryption_of(locked, kind.owner);
    ASSERT_NE(before.find("R = "), std::string::npos) << before;
    const std::optional<std::string> opened_with =
        kind.user.empty() ? std::nullopt : std::optional<std::string>(kind.user);
    for (const Edit& edit : edits()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + edit.name);
      auto out = edit.run(locked, opened_with);
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(encryption_of(*out, kind.owner), before);
      EXPECT_EQ(qpdf_pages(*out, kind.user), edit.pages);
      EXPECT_EQ(qpdf_pages(*out, kind.owner), edit.pages);
      EXPECT_TRUE(poppler_opens(*out, "-upw", kind.user));
      EXPECT_TRUE(poppler_opens(*out, "-opw", kind.owner));
      // And the viewer's own reader, with the password the user typed.
      EXPECT_TRUE(testing::pdfium_opens(*out, opened_with));
      EXPECT_TRUE(testing::pdfium_opens(*out, kind.owner));
      if (!kind.user.empty()) {
        EXPECT_FALSE(poppler_opens(*out, "-upw", "wrong"));
      }
      if (edit.made) edit.made(*out, kind);
    }
  }
}

TEST_F(Protection, EditsOfAnUnprotectedDocumentStayUnprotected) {
  const Bytes plain = three_pages();
  for (const Edit& edit : edits()) {
    if (std::string(edit.name) == "save with the same password") continue;
    SCOPED_TRACE(edit.name);
    auto out = edit.run(plain, std::nullopt);
    ASSERT_TRUE(out) << out.error();
    EXPECT_FALSE(fixture::is_encrypted(*out));
    EXPECT_EQ(qpdf_pages(*out, ""), edit.pages);
  }
  // Saving with the same password protects it with that password, as built.
  auto saved = save_with_same_password(plain, "typed");
  ASSERT_TRUE(saved) << saved.error();
  const std::string shown = encryption_of(*saved, "typed");
  EXPECT_NE(shown.find("R = 4"), std::string::npos) << shown;
  EXPECT_TRUE(poppler_opens(*saved, "-upw", "typed"));
}

// A protection copied from an encryption dictionary that misspells /Length
// would be written with a key of no length and every page lost (qpdf's own
// tool reads the input without a complaint): every edit refuses it, and says so.
TEST_F(Protection, AnEditThatWouldBeWrittenUnreadableIsRefused) {
  const Bytes locked =
      testing::without_encryption_length(fixture::encrypt_pdf(three_pages(), "pw", "owner", fixture::Encryption::aes128));
  ASSERT_EQ(qpdf_pages(locked, "pw"), 3);
  for (const Edit& edit : edits()) {
    const std::string name = edit.name;
    SCOPED_TRACE(name);
    auto out = edit.run(locked, std::string("pw"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "新しく作ったPDFの1ページ目を読み直せないため中止しました。");
  }
}

TEST_F(Protection, RefusalsNameWhatIsMissing) {
  const Bytes locked = protect_with_qpdf(three_pages(), kKinds[0].qpdf_options);
  const std::string need = "パスワード付きPDFです。先にパスワードを入力してください。";
  const std::string wrong = "PDFの復号に失敗しました（パスワードが違います）";
  EXPECT_EQ(japanese_text(open_for_page_edit(locked, std::nullopt).error()), need);
  EXPECT_EQ(japanese_text(open_for_page_edit(locked, std::string("")).error()), need);
  // Blanks are a password, here a wrong one.
  EXPECT_EQ(japanese_text(open_for_page_edit(locked, std::string("\u3000 ")).error()), wrong);
  EXPECT_EQ(japanese_text(open_for_page_edit(locked, std::string("wrong")).error()), wrong);
  EXPECT_EQ(
      japanese_text(rotate_pdf(testing::in_process_pdfium(), locked, std::string("wrong"), PageNumbers{1}, 90)
          .error()),
      wrong);
  auto saved = save_with_same_password(locked, "wrong");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(japanese_text(saved.error()).starts_with("PDFの復号に失敗しました: ")) << saved.error();
  EXPECT_EQ(japanese_text(save_with_same_password(locked, "").error()), "パスワードが空です。");
  // The owner password opens it for an edit as the user password does.
  auto by_owner =
      rotate_pdf(testing::in_process_pdfium(), locked, std::string("owner pw"), PageNumbers{1}, 90);
  ASSERT_TRUE(by_owner) << by_owner.error();
  EXPECT_EQ(encryption_of(*by_owner, "owner pw"), encryption_of(locked, "owner pw"));
}

TEST_F(Protection, CopiesAreUnprotectedWhateverTheirPlaceInAMerge) {
  const Bytes plain = three_pages();
  const Bytes owner_only = protect_with_qpdf(plain, kKinds[4].qpdf_options);
  const Bytes locked = protect_with_qpdf(plain, kKinds[0].qpdf_options);

  // Extraction and Save As take the copy open_for_page_edit makes.
  for (const auto& [document, password] : {std::pair{owner_only, std::optional<std::string>{}},
                                           std::pair{locked, std::optional<std::string>{"user pw"}}}) {
    auto copy = open_for_page_edit(document, password);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_TRUE(copy->protection);
    EXPECT_FALSE(fixture::is_encrypted(copy->bytes));
    auto extracted = extract_document_pages(testing::in_process_pdfium(), document, password,
                                            ChosenPages{false, {{2, 3}}});
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_FALSE(fixture::is_encrypted(*extracted));
    EXPECT_EQ(qpdf_pages(*extracted, ""), 2);
  }

  // A merge input that opens without a password is read decrypted, first or not.
  const auto merged = [&](std::vector<MergeSource> sources) {
    auto result = join_pdf_documents(sources);
    EXPECT_TRUE(result) << (result ? "" : word(merge_failure_message(result.error())));
    return result ? *result : Bytes{};
  };
  const auto source = [](const char* name, const Bytes& data) { return MergeSource{name, data}; };
  for (const Bytes& out : {merged({source("owner.pdf", owner_only), source("plain.pdf", plain)}),
                           merged({source("plain.pdf", plain), source("owner.pdf", owner_only)})}) {
    EXPECT_FALSE(fixture::is_encrypted(out));
    EXPECT_EQ(qpdf_pages(out, ""), 6);
  }
}

}  // namespace
}  // namespace velno
