// Page rotation through PDFium, read back with qpdf.
#include <gtest/gtest.h>

#include "document/page_lists.hpp"
#include "document_requests/pdf_rotate.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using fixture::Encryption;
using testing::page_rotations;
using Bytes = std::vector<std::uint8_t>;

// The refusal for a protected document opened with no password or an empty one.
const std::string kNeedsPassword = "パスワード付きPDFです。先にパスワードを入力してください。";

// Indices 2 and 4 are pages 3 and 5, which start at 270 and 90 degrees, so the cases can show that
// a turn adds to the existing /Rotate instead of replacing it.
Bytes five_pages() {
  std::vector<fixture::Page> pages(5);
  pages[2].rotate = 270;
  pages[4].rotate = 90;
  return fixture::make_pdf(pages);
}

class Rotation : public ::testing::Test {
 protected:
  // Set before each test so that PDFium is loaded from the pinned library file.
  void SetUp() override { testing::use_pinned_pdfium(); }
};

TEST_F(Rotation, TurnsEachListedPageOnceFromWhereItStands) {
  struct Case {
    PageNumbers pages;
    std::int32_t degrees;
    std::vector<int> expected;
  } cases[] = {
      {{3}, 90, {0, 0, 0, 0, 90}},           // 270 + 90 comes round to 0
      {{1}, -90, {270, 0, 270, 0, 90}},      // anticlockwise
      {{1, 5}, 450, {90, 0, 270, 0, 180}},   // 450 is 90
      {{2, 2, 2}, 90, {0, 90, 270, 0, 90}},  // a repeated page turns once
      {{5, 3}, 180, {0, 0, 90, 0, 270}},    {{4}, -720, {0, 0, 270, 0, 90}},
  };
  // Each turn is taken modulo 360 and added to the page's own angle: in {5, 3} by 180, page 5 goes
  // 90 + 180 = 270 and page 3 goes 270 + 180 = 450, that is 90; -720 leaves page 4 at 0.
  for (const Case& c : cases) {
    // A fresh document for each case, so that turns from one case never carry into the next.
    auto rotated = rotate_pdf(testing::in_process_pdfium(), five_pages(), std::nullopt, c.pages, c.degrees);
    ASSERT_TRUE(rotated) << rotated.error();
    EXPECT_EQ(page_rotations(*rotated), c.expected) << c.degrees;
  }
}

// The cases show the order of checks: an empty page list is reported before a bad angle ({} with
// 45), and page 6 is out of range for a five-page document.
TEST_F(Rotation, RefusesWithoutChangingAnything) {
  struct Case {
    PageNumbers pages;
    std::int32_t degrees;
    std::string error;
  } cases[] = {
      {{}, 90, "回転ページが指定されていません。"},
      {{1}, 45, "回転角は90°単位で指定してください。"},
      {{}, 45, "回転ページが指定されていません。"},
      {{2, 6}, 90, "ページ範囲が不正です（1〜5の範囲で指定してください）"},
  };
  for (const Case& c : cases) {
    auto rotated = rotate_pdf(testing::in_process_pdfium(), five_pages(), std::nullopt, c.pages, c.degrees);
    ASSERT_FALSE(rotated);
    EXPECT_EQ(japanese_text(rotated.error()), c.error);
  }
  // A PDF header followed by junk still fails at parsing, with the parser's reason after the fixed
  // prefix.
  const std::string junk = "%PDF-1.4 broken";
  auto broken = rotate_pdf(testing::in_process_pdfium(), Bytes(junk.begin(), junk.end()), std::nullopt,
                           PageNumbers{1}, 90);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(japanese_text(broken.error()).starts_with("PDFの解析に失敗しました: ")) << broken.error();
  // On a document with no pages, both an explicit page 1 and the choice of every page give the
  // same no-pages refusal.
  for (const ChosenPages& pages : {ChosenPages{false, {{1, 1}}}, ChosenPages{true, {}}}) {
    EXPECT_EQ(japanese_text(rotate_pdf(testing::in_process_pdfium(), fixture::make_blank_pdf(0), std::nullopt, pages, 90).error()),
              "PDFにページがありません。");
  }
}

// Page numbers stop at 65,535: rotating all pages of a longer document is
// refused at once, in words that say why, with no page turned first.
TEST_F(Rotation, PagesPastThePageLimitAreRefusedBeforeAnyIsTurned) {
  // 70,000 pages is past the 65,535 limit, so choosing every page must be refused before any page
  // is turned.
  const Bytes long_document = fixture::make_blank_pdf(70'000);
  auto refused = rotate_pdf(testing::in_process_pdfium(), long_document, std::nullopt,
                            ChosenPages{true, {}}, 90);
  ASSERT_FALSE(refused);
  EXPECT_EQ(japanese_text(refused.error()),
            "このPDFは70000ページあり、表示と編集ができるのは先頭の65535ページまでです。"
            "65536ページ目以降は回転できません。");
  // The same refusal, worded in English once the language is switched; switching back to "ja"
  // afterwards keeps the later tests' Japanese comparisons valid.
  set_language("en");
  EXPECT_EQ(word(refused.error()),
            "This PDF has 70000 pages, and only its first 65535 pages can be shown and edited: "
            "pages after page 65535 cannot be rotated.");
  set_language("ja");
}

TEST_F(Rotation, ProtectedDocumentStaysProtectedWithItsPassword) {
  // Each of the three encryption methods must survive a rotation.
  for (Encryption method : {Encryption::aes128, Encryption::aes256, Encryption::rc4_128}) {
    const Bytes locked = fixture::encrypt_pdf(five_pages(), "pw", "owner", method);
    auto rotated = rotate_pdf(testing::in_process_pdfium(), locked, "pw", PageNumbers{1, 3}, 90);
    ASSERT_TRUE(rotated) << rotated.error();
    EXPECT_TRUE(fixture::is_encrypted(*rotated));
    EXPECT_TRUE(testing::pdfium_opens(*rotated, "pw"));
    // Without its password, the rotated document must still not open.
    EXPECT_FALSE(testing::pdfium_opens(*rotated, std::nullopt));
    // Page 1 turns from 0 to 90, and page 3 from 270 round to 0.
    EXPECT_EQ(page_rotations(*rotated, "pw"), (std::vector<int>{90, 0, 0, 0, 90}));
  }
}

TEST_F(Rotation, ProtectedDocumentNeedsItsPassword) {
  const Bytes locked = fixture::encrypt_pdf(five_pages(), "pw", "owner", Encryption::aes256);
  EXPECT_EQ(japanese_text(rotate_pdf(testing::in_process_pdfium(), locked, std::nullopt, PageNumbers{1}, 90).error()),
            kNeedsPassword);
  // An empty password counts as none and gets the needs-password refusal, whereas blanks count as
  // a password.
  EXPECT_EQ(japanese_text(rotate_pdf(testing::in_process_pdfium(), locked, "", PageNumbers{1}, 90).error()), kNeedsPassword);
  // Blanks alone are a password, here a wrong one.
  EXPECT_EQ(japanese_text(rotate_pdf(testing::in_process_pdfium(), locked, " \u3000", PageNumbers{1}, 90).error()),
            "PDFの復号に失敗しました（パスワードが違います）");
  EXPECT_EQ(japanese_text(rotate_pdf(testing::in_process_pdfium(), locked, "wrong", PageNumbers{1}, 90).error()),
            "PDFの復号に失敗しました（パスワードが違います）");
  // An unprotected document ignores the password.
  auto plain = rotate_pdf(testing::in_process_pdfium(), five_pages(), "anything", PageNumbers{2}, 90);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(fixture::is_encrypted(*plain));
  // Only page 2 turns; pages 3 and 5 keep their starting 270 and 90.
  EXPECT_EQ(page_rotations(*plain), (std::vector<int>{0, 90, 270, 0, 90}));
}

// A protection that would be written with a key of no length (the input's
// encryption dictionary misspells /Length; qpdf's own tool reads the input
// without a complaint) leaves every page unreadable: the rotation is refused.
TEST_F(Rotation, ANewDocumentThatDoesNotReadBackIsRefused) {
  const Bytes locked =
      testing::without_encryption_length(fixture::encrypt_pdf(five_pages(), "pw", "owner", Encryption::aes128));
  // qpdf --check must pass on the input with the misspelled key, so the refusal comes from reading
  // back the output and not from a bad input.
  const testing::TempPdf input(locked);
  const auto checked = testing::run_tool({"qpdf", "--check", "--password=pw", input.path});
  ASSERT_EQ(checked.exit_code, 0) << checked.output;
  auto rotated = rotate_pdf(testing::in_process_pdfium(), locked, "pw", ChosenPages{true, {}}, 90);
  ASSERT_FALSE(rotated);
  EXPECT_EQ(japanese_text(rotated.error()), "新しく作ったPDFの1ページ目を読み直せないため中止しました。");
}

// document_page_numbers lists 1 to N for an open document; on failure, needs_password tells a
// protected file apart from one that does not parse.
TEST(ChosenPages, PageNumbersOfTheWholeDocument) {
  EXPECT_EQ(document_page_numbers(five_pages()), (PageNumbers{1, 2, 3, 4, 5}));
  auto locked =
      document_page_numbers(fixture::encrypt_pdf(five_pages(), "pw", "o", Encryption::aes256));
  ASSERT_FALSE(locked);
  EXPECT_TRUE(locked.error().needs_password);
  const std::string junk = "junk";
  auto broken = document_page_numbers(Bytes(junk.begin(), junk.end()));
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().needs_password);
}

}  // namespace
}  // namespace velno
