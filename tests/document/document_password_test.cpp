// Removing and adding document protection, read back with PDFium, qpdf and poppler.
#include <gtest/gtest.h>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include "document/pdf_encrypt.hpp"
#include "document_requests/document_operations.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using fixture::Encryption;
using testing::pdfium_opens;
using testing::run_tool;
using testing::TempPdf;
using Bytes = std::vector<std::uint8_t>;

const std::string kWrongPassword = "PDFの復号に失敗しました（パスワードが違います）";
const std::string kNeedsCurrent = "暗号化PDFを保存するには現在のパスワードが必要です。";

Bytes plain_pdf() {
  return fixture::make_pdf({{612, 792, 0, "BT /F1 24 Tf 72 700 Td (Hello) Tj ET"}, {}});
}

// qpdf's tool with the password taken as exactly these bytes.
bool qpdf_opens_with_bytes(const Bytes& pdf, const std::string& password) {
  TempPdf file(pdf);
  return run_tool({"qpdf", "--password-mode=bytes", "--password=" + password, "--check", file.path})
             .exit_code == 0;
}

class Passwords : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_pinned_pdfium(); }
};

// The copy without protection that Save As writes; `copy` of the bytes a copy
// without protection leaves as they are is the bytes themselves.
std::expected<Bytes, std::string> unprotected(const Bytes& pdf, const std::optional<std::string>& password) {
  auto copy = copy_without_protection(testing::in_process_pdfium(), pdf, password);
  if (!copy) return std::unexpected(japanese_text(copy.error()));
  return copy->was_protected() ? copy->bytes : pdf;
}

TEST_F(Passwords, CopyWithoutProtectionRightWrongAndAbsent) {
  const Bytes plain = plain_pdf();
  for (Encryption method : {Encryption::aes256, Encryption::aes128, Encryption::rc4_128}) {
    const Bytes locked = fixture::encrypt_pdf(plain, "user pw", "owner pw", method);
    for (const std::string password : {"user pw", "owner pw"}) {
      auto opened = unprotected(locked, password);
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_FALSE(fixture::is_encrypted(*opened));
      EXPECT_EQ(fixture::page_content(*opened, 0), fixture::page_content(plain, 0));
    }
    EXPECT_EQ(unprotected(locked, "wrong").error(), kWrongPassword);
    EXPECT_EQ(unprotected(locked, std::nullopt).error(), "パスワード付きPDFです。先にパスワードを入力してください。");
    // qpdf would cut the text at the NUL and PDFium cannot take it at all.
    EXPECT_EQ(unprotected(locked, std::string("user pw\0x", 9)).error(), kWrongPassword);
  }
}

// What is not a readable PDF is refused, not copied as it is; a plain
// document is its own copy.
TEST_F(Passwords, CopyWithoutProtectionOfPlainAndBrokenInput) {
  const Bytes plain = plain_pdf();
  auto copy = copy_without_protection(testing::in_process_pdfium(), plain, std::nullopt);
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_FALSE(copy->was_protected());
  const std::string text = "not a PDF at all";
  for (const Bytes& broken : {Bytes(text.begin(), text.end()), Bytes{}, testing::broken_encryption(fixture::encrypt_pdf(plain, "x", "o", Encryption::aes128))}) {
    auto refused = copy_without_protection(testing::in_process_pdfium(), broken, "x");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(japanese_text(refused.error()).starts_with("PDFの解析に失敗しました: ")) << refused.error();
  }
}

TEST_F(Passwords, WrittenProtectionIsTheFixedSettings) {
  auto locked = encrypt_with_password(plain_pdf(), std::nullopt, "secret");
  ASSERT_TRUE(locked) << locked.error();
  QPDF pdf;
  pdf.processMemoryFile("out", reinterpret_cast<const char*>(locked->data()), locked->size(),
                        "secret");
  int r = 0, p = 0, v = 0;
  QPDF::encryption_method_e streams{}, strings{}, files{};
  ASSERT_TRUE(pdf.isEncrypted(r, p, v, streams, strings, files));
  EXPECT_EQ(r, EncryptionSettings::revision);
  EXPECT_EQ(v, EncryptionSettings::version);
  EXPECT_EQ(p, EncryptionSettings::written_permissions);
  EXPECT_EQ(streams, QPDF::e_aes);
  EXPECT_EQ(strings, QPDF::e_aes);
  // Owner and user password are the same text.
  EXPECT_TRUE(pdf.userPasswordMatched());
  EXPECT_TRUE(pdf.ownerPasswordMatched());
  QPDFObjectHandle encrypt = pdf.getTrailer().getKey("/Encrypt");
  EXPECT_EQ(encrypt.getKey("/Filter").getName(), "/" + std::string(EncryptionSettings::filter));
  EXPECT_EQ(encrypt.getKey("/Length").getIntValue(), EncryptionSettings::key_length_bits);
  const std::string filter = "/" + std::string(EncryptionSettings::crypt_filter);
  EXPECT_EQ(encrypt.getKey("/StmF").getName(), filter);
  EXPECT_EQ(encrypt.getKey("/StrF").getName(), filter);
  EXPECT_EQ(encrypt.getKey("/CF").getKey(filter).getKey("/CFM").getName(),
            "/" + std::string(EncryptionSettings::crypt_method));
  QPDFObjectHandle metadata = encrypt.getKey("/EncryptMetadata");
  EXPECT_TRUE(metadata.isNull() || metadata.getBoolValue());
  EXPECT_TRUE(pdfium_opens(*locked, "secret"));
  EXPECT_FALSE(pdfium_opens(*locked, std::nullopt));
}

TEST_F(Passwords, EncryptionRefusals) {
  const Bytes plain = plain_pdf();
  const Bytes locked = fixture::encrypt_pdf(plain, "user", "owner", Encryption::aes256);
  const Bytes owner_only = fixture::encrypt_pdf(plain, "", "owner", Encryption::aes128);
  const std::string not_pdf = "%PDF-1.7 nothing here";
  struct Case {
    const char* what;
    Bytes input;
    std::optional<std::string> current;
    std::string password;
    std::string error_start;
  } cases[] = {
      {"empty", plain, std::nullopt, "", "パスワードが空です。"},
      {"not a PDF", Bytes(not_pdf.begin(), not_pdf.end()), std::nullopt, "x",
       "PDFの解析に失敗しました: "},
      {"protected, no current password", locked, std::nullopt, "x", kNeedsCurrent},
      {"owner password only", owner_only, std::nullopt, "x", kNeedsCurrent},
      {"wrong current password", locked, "nope", "x", "PDFの復号に失敗しました: "},
      {"NUL in the current password", locked, std::string("user\0", 5), "x",
       "PDFの復号に失敗しました: "},
      {"NUL in the new password", plain, std::nullopt, std::string("a\0b", 3),
       "暗号化設定の生成に失敗しました: "},
  };
  for (const Case& c : cases) {
    auto result = encrypt_with_password(c.input, c.current, c.password);
    ASSERT_FALSE(result) << c.what;
    const std::string text = japanese_text(result.error());
    EXPECT_TRUE(text.starts_with(c.error_start)) << c.what << ": " << text;
    if (c.error_start.ends_with("。")) {
      EXPECT_EQ(text, c.error_start) << c.what;
    }
  }
}

TEST_F(Passwords, ProtectedInputIsProtectedAgainWithTheNewPassword) {
  for (Encryption method : {Encryption::aes256, Encryption::aes128, Encryption::rc4_128}) {
    const Bytes locked = fixture::encrypt_pdf(plain_pdf(), "old", "old-owner", method);
    auto relocked = encrypt_with_password(locked, "old", "new");
    ASSERT_TRUE(relocked) << relocked.error();
    EXPECT_TRUE(pdfium_opens(*relocked, "new"));
    EXPECT_FALSE(pdfium_opens(*relocked, "old"));
    EXPECT_EQ(fixture::page_content(*unprotected(*relocked, "new"), 0), fixture::page_content(plain_pdf(), 0));
  }
}

TEST_F(Passwords, WhiteSpaceAroundAPasswordIsPartOfIt) {
  auto locked = encrypt_with_password(plain_pdf(), std::nullopt, " pw ");
  ASSERT_TRUE(locked) << locked.error();
  EXPECT_TRUE(qpdf_opens_with_bytes(*locked, " pw "));
  EXPECT_FALSE(qpdf_opens_with_bytes(*locked, "pw"));
  EXPECT_TRUE(pdfium_opens(*locked, " pw "));
  // Spaces alone are a password too.
  auto spaces = encrypt_with_password(plain_pdf(), std::nullopt, "   ");
  ASSERT_TRUE(spaces) << spaces.error();
  EXPECT_TRUE(qpdf_opens_with_bytes(*spaces, "   "));
  EXPECT_FALSE(qpdf_opens_with_bytes(*spaces, ""));
  EXPECT_TRUE(pdfium_opens(*spaces, "   "));
}

// Revision 4 takes the password in PDFDocEncoding: a reader that follows the
// standard opens the file with the Latin-1 bytes, PDFium with the typed text.
TEST_F(Passwords, NewPasswordIsWrittenAsStandardReadersExpect) {
  const std::string typed = "clé secrète";
  const std::string pdf_doc = "cl\xE9 secr\xE8te";
  auto locked = encrypt_with_password(plain_pdf(), std::nullopt, typed);
  ASSERT_TRUE(locked) << locked.error();
  EXPECT_TRUE(qpdf_opens_with_bytes(*locked, pdf_doc));
  TempPdf file(*locked);
  EXPECT_EQ(run_tool({"pdfinfo", "-upw", pdf_doc, file.path}).exit_code, 0);
  // poppler takes the bytes as given, so the UTF-8 text is not the password.
  EXPECT_NE(run_tool({"pdfinfo", "-upw", typed, file.path}).exit_code, 0);
  EXPECT_TRUE(pdfium_opens(*locked, typed));
  // Opening it again as the current password finds the same encoding.
  auto relocked = encrypt_with_password(*locked, typed, "next");
  EXPECT_TRUE(relocked) << relocked.error();

  // No PDFDocEncoding for these characters: the UTF-8 bytes, both ways.
  auto japanese = encrypt_with_password(plain_pdf(), std::nullopt, "パス");
  ASSERT_TRUE(japanese) << japanese.error();
  EXPECT_TRUE(qpdf_opens_with_bytes(*japanese, "パス"));
  EXPECT_TRUE(pdfium_opens(*japanese, "パス"));
  EXPECT_TRUE(encrypt_with_password(*japanese, "パス", "next"));

  // PDFDocEncoding has a code for these, but not the Latin-1 one PDFium
  // tries: written as UTF-8 so that the viewer opens its own files.
  for (const std::string text : {"€uro", "it’s"}) {
    auto written = encrypt_with_password(plain_pdf(), std::nullopt, text);
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(pdfium_opens(*written, text)) << text;
    EXPECT_TRUE(qpdf_opens_with_bytes(*written, text)) << text;
  }

  // Plain ASCII is its own encoding.
  auto ascii = encrypt_with_password(plain_pdf(), std::nullopt, "Secret-1");
  ASSERT_TRUE(ascii) << ascii.error();
  EXPECT_TRUE(qpdf_opens_with_bytes(*ascii, "Secret-1"));
}

TEST_F(Passwords, CurrentPasswordOpensFilesProtectedElsewhere) {
  const std::string typed = "clé secrète";
  // Another program's revision-6 file (UTF-8), and an older one written with
  // the UTF-8 bytes under revision 4, and one with Latin-1 bytes under revision 3.
  const Bytes sources[] = {
      fixture::encrypt_pdf(plain_pdf(), typed, typed, Encryption::aes256),
      fixture::encrypt_pdf(plain_pdf(), typed, typed, Encryption::aes128),
      fixture::encrypt_pdf(plain_pdf(), "cl\xE9 secr\xE8te", "o", Encryption::rc4_128),
  };
  for (const Bytes& locked : sources) {
    auto relocked = encrypt_with_password(locked, typed, "new");
    ASSERT_TRUE(relocked) << relocked.error();
    EXPECT_TRUE(pdfium_opens(*relocked, "new"));
  }
}

TEST(PasswordsPdfium, PdfiumRoundTripsTextThatQpdfWrote) {
  testing::use_pinned_pdfium();
  // Written by qpdf from the UTF-8 bytes, read by PDFium from the text, and back.
  const Bytes by_qpdf = fixture::encrypt_pdf(plain_pdf(), "パス", "パス", Encryption::aes128);
  auto plain = unprotected(by_qpdf, "パス");
  ASSERT_TRUE(plain) << plain.error();
  auto ours = encrypt_with_password(*plain, std::nullopt, "パス");
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_TRUE(unprotected(*ours, "パス"));
}

}  // namespace
}  // namespace velno
