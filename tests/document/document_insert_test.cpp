// Page insertion with qpdf: positions, the new current page, what inserted
// pages inherited, refusals, and protected documents kept protected.
#include <gtest/gtest.h>

#include <regex>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include "document/pdf_insert.hpp"
#include "document/protected_edit.hpp"
#include "document_requests/document_operations.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Labels = std::vector<std::string>;
using testing::qpdf_checks;

// Pages that show their own label ("B1", "B2", ...).
Bytes labelled(const std::string& prefix, std::size_t count) {
  std::vector<fixture::Page> pages;
  for (std::size_t p = 1; p <= count; ++p) {
    pages.push_back(
        {612, 792, 0, "BT /F1 12 Tf 72 700 Td (" + prefix + std::to_string(p) + ") Tj ET"});
  }
  return fixture::make_pdf(pages);
}

// The label each page shows, in page order.
Labels labels(const Bytes& pdf, const std::string& password = "") {
  Labels out;
  const std::regex shown(R"(\(([A-Z]+[0-9]+)\) Tj)");
  for (const std::string& content : testing::page_contents(pdf, password)) {
    std::smatch match;
    out.push_back(std::regex_search(content, match, shown) ? match[1].str() : "?");
  }
  return out;
}

// pdfinfo's size (without the paper name) and rotation of every page, one line each.
std::string page_geometry(const Bytes& pdf) {
  testing::TempPdf file(pdf);
  auto run = testing::run_tool({"pdfinfo", "-f", "1", "-l", "99", file.path});
  std::string lines;
  const std::regex wanted(R"(Page +(\d+) (size|rot): +([0-9.]+ x [0-9.]+ pts|\d+))");
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), wanted), end; it != end;
       ++it) {
    lines += "Page " + (*it)[1].str() + " " + (*it)[2].str() + ": " + (*it)[3].str() + "\n";
  }
  return lines;
}

TEST(Insertion, PositionsAndCurrentPage) {
  const Bytes base = labelled("B", 3);
  const Bytes other = labelled("I", 2);
  struct Case {
    InsertAt at;
    std::uint32_t current;
    Labels pages;
    std::uint32_t new_current;
  } cases[] = {
      {InsertAt::before_current, 2, {"B1", "I1", "I2", "B2", "B3"}, 4},
      {InsertAt::after_current, 2, {"B1", "B2", "I1", "I2", "B3"}, 2},
      {InsertAt::before_first, 2, {"I1", "I2", "B1", "B2", "B3"}, 4},
      {InsertAt::after_last, 2, {"B1", "B2", "B3", "I1", "I2"}, 2},
      // A current page past the end (reported before a deletion) counts as the last.
      {InsertAt::before_current, 7, {"B1", "B2", "I1", "I2", "B3"}, 5},
      {InsertAt::after_current, 7, {"B1", "B2", "B3", "I1", "I2"}, 3},
      // No page reported yet counts as page 1.
      {InsertAt::before_current, 0, {"I1", "I2", "B1", "B2", "B3"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "at " << static_cast<int>(c.at) << ", current " << c.current);
    auto out = insert_pages_at(base, other, c.at, c.current);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(labels(out->bytes), c.pages);
    EXPECT_EQ(out->current_page, c.new_current);
    EXPECT_TRUE(qpdf_checks(out->bytes));
  }
}

TEST(Insertion, PositionArithmetic) {
  EXPECT_EQ(insert_position(InsertAt::after_last, 1, 4294967295u), 4294967295u);
  EXPECT_EQ(insert_position(InsertAt::after_current, 4294967295u, 4294967295u), 4294967295u);
  EXPECT_EQ(current_page_after_insert(2, 4294967290u, 100), 4294967295u);
  EXPECT_EQ(current_page_after_insert(3, 2, 100), 2u);
}

// A page tree with an intermediate node that gives its pages their size,
// rotation and font; the pages carry none of their own.
Bytes inheriting_pages(const std::string& prefix) {
  auto content = [&](int p) {
    const std::string data = "BT /F1 12 Tf 20 20 Td (" + prefix + std::to_string(p) + ") Tj ET";
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  return fixture::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 100] /Rotate "
      "90 "
      "/Resources << /Font << /F1 8 0 R >> >> >>",
      "<< /Type /Page /Parent 3 0 R /Contents 6 0 R >>",
      "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
      content(1),
      content(2),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

TEST(Insertion, ResultHasOneFlatPageTree) {
  auto out = insert_pdf_pages(inheriting_pages("B"), labelled("I", 2), 2);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->inserted, 2u);
  QPDF pdf;
  pdf.processMemoryFile("test", reinterpret_cast<const char*>(out->bytes.data()),
                        out->bytes.size());
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  ASSERT_EQ(root.getKey("/Kids").getArrayNItems(), 4);
  EXPECT_EQ(root.getKey("/Count").getIntValue(), 4);
  for (QPDFObjectHandle kid : root.getKey("/Kids").aitems()) {
    EXPECT_TRUE(kid.getKey("/Type").isNameAndEquals("/Page"));
    EXPECT_EQ(kid.getKey("/Parent").getObjGen(), root.getObjGen());
  }
  EXPECT_TRUE(qpdf_checks(out->bytes));
}

TEST(Insertion, PagesKeepWhatTheyInheritedThroughIntermediateNodes) {
  const std::string inherited =
      "Page 2 size: 200 x 100 pts\nPage 2 rot: 90\nPage 3 size: 200 x 100 pts\nPage 3 rot: 90\n";
  auto into_plain = insert_pdf_pages(labelled("B", 2), inheriting_pages("I"), 2);
  ASSERT_TRUE(into_plain) << into_plain.error();
  EXPECT_EQ(labels(into_plain->bytes), (Labels{"B1", "I1", "I2", "B2"}));
  const std::string geometry = page_geometry(into_plain->bytes);
  EXPECT_NE(geometry.find(inherited), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Page 1 size: 612 x 792 pts\nPage 1 rot: 0\n"), std::string::npos)
      << geometry;
  // Pages still draw with the font they inherited.
  testing::TempPdf file(into_plain->bytes);
  EXPECT_NE(
      testing::run_tool({"pdftotext", "-f", "3", "-l", "3", file.path, "-"}).output.find("I2"),
      std::string::npos);

  // The base's own inherited values stay with its pages when its tree is flattened.
  auto into_nested = insert_pdf_pages(inheriting_pages("B"), labelled("I", 1), 3);
  ASSERT_TRUE(into_nested) << into_nested.error();
  EXPECT_EQ(
      page_geometry(into_nested->bytes),
      "Page 1 size: 200 x 100 pts\nPage 1 rot: 90\nPage 2 size: 200 x 100 pts\nPage 2 rot: 90\n"
      "Page 3 size: 612 x 792 pts\nPage 3 rot: 0\n");
  EXPECT_TRUE(qpdf_checks(into_nested->bytes));
}

// A base whose only media box is on its root and an inserted file with none:
// the inserted pages take the base's box, and the base's own pages keep it.
TEST(Insertion, PagesWithoutAMediaBoxTakeTheBasesRootBox) {
  const Bytes base = testing::pages_with_root_media_box(2, "[0 0 300 400]");
  auto out = insert_pdf_pages(base, testing::pages_without_media_box(2), 2);
  ASSERT_TRUE(out) << out.error();
  std::string expected;
  for (int page = 1; page <= 4; ++page) {
    expected += "Page " + std::to_string(page) + " size: 300 x 400 pts\nPage " +
                std::to_string(page) + " rot: 0\n";
  }
  EXPECT_EQ(page_geometry(out->bytes), expected);
  EXPECT_TRUE(qpdf_checks(out->bytes));
}

// The inserted file's form fields join the document's form, each widget
// reachable from /AcroForm; names that clash with the document's are renamed
// as qpdf renames them, and a field with widgets on two pages stays one.
TEST(Insertion, FormFieldsJoinTheDocumentsForm) {
  const Bytes form = testing::form_pages();
  struct Case {
    const char* what;
    Bytes base;
    std::uint32_t position;
    std::vector<std::string> widgets;
  };
  const Case cases[] = {
      {"into a plain document",
       labelled("B", 2),
       2,
       {"name p2 u:Alice", "address p2 u:Street 1", "address p3 u:Street 1"}},
      {"into itself, before its first page",
       form,
       1,
       {"name+1 p1 u:Alice", "address+1 p1 u:Street 1", "address+1 p2 u:Street 1",
        "name p3 u:Alice", "address p3 u:Street 1", "address p4 u:Street 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = insert_pdf_pages(c.base, form, c.position);
    ASSERT_TRUE(out) << out.error();
    const testing::FormReport report = testing::form_report(out->bytes);
    EXPECT_EQ(report.exit_code, 0) << report.warnings;
    EXPECT_EQ(report.warnings, "");
    EXPECT_EQ(report.widgets, c.widgets);
    EXPECT_TRUE(report.need_appearances);
    EXPECT_TRUE(qpdf_checks(out->bytes));
  }
}

TEST(Insertion, Refusals) {
  const Bytes base = labelled("B", 3);
  const Bytes other = labelled("I", 2);
  const std::string junk_text = "not a PDF";
  const Bytes junk(junk_text.begin(), junk_text.end());
  const std::string bad_position = "挿入位置が不正です（1〜4 の範囲で指定してください）";
  EXPECT_EQ(japanese_text(insert_pdf_pages(base, other, 0).error()), bad_position);
  EXPECT_EQ(japanese_text(insert_pdf_pages(base, other, 5).error()), bad_position);
  EXPECT_TRUE(insert_pdf_pages(base, other, 4));
  EXPECT_EQ(japanese_text(insert_pdf_pages(base, fixture::make_blank_pdf(0), 1).error()),
            "挿入するPDFにページがありません。");
  EXPECT_EQ(japanese_text(insert_pdf_pages(fixture::make_blank_pdf(0), other, 1).error()),
            "PDFにページがありません。");
  EXPECT_TRUE(japanese_text(insert_pdf_pages(junk, other, 1).error()).starts_with("PDFの解析に失敗しました: "));
  EXPECT_TRUE(
      japanese_text(insert_pdf_pages(base, junk, 1).error()).starts_with("挿入するPDFの解析に失敗しました: "));
  // A file that needs a password to open cannot be read, so it is not inserted.
  const Bytes locked = fixture::encrypt_pdf(other, "pw", "owner", fixture::Encryption::aes256);
  EXPECT_TRUE(
      japanese_text(insert_pdf_pages(base, locked, 1).error()).starts_with("挿入するPDFの解析に失敗しました: "));
  // Pages given directly in the catalog instead of by reference.
  const Bytes direct_tree = fixture::pdf_from_objects(
      {"<< /Type /Catalog /Pages << /Type /Pages /Kids [2 0 R] /Count 1 >> >>",
       "<< /Type /Page /MediaBox [0 0 100 100] >>"});
  auto refused = insert_pdf_pages(direct_tree, other, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(japanese_text(refused.error()), "PDFの形式が不正です（Pages参照が見つかりません）");
}

TEST(Insertion, ProtectedDocumentStaysProtected) {
  testing::use_pinned_pdfium();
  const Bytes base = labelled("B", 3);
  const Bytes other = labelled("I", 2);
  const Bytes locked = fixture::encrypt_pdf(base, "pw", "owner", fixture::Encryption::aes256);
  auto out = insert_document_pages(testing::in_process_pdfium(), locked, std::string("pw"), other,
                                   InsertAt::after_current, 1);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(fixture::is_encrypted(out->bytes));
  EXPECT_FALSE(testing::pdfium_opens(out->bytes, std::nullopt));
  EXPECT_TRUE(testing::pdfium_opens(out->bytes, std::string("pw")));
  EXPECT_EQ(labels(out->bytes, "pw"), (Labels{"B1", "I1", "I2", "B2", "B3"}));

  // An unprotected document stays unprotected, whatever password was typed for it.
  auto plain_out = insert_document_pages(testing::in_process_pdfium(), base, std::string("typed"), other,
                                         InsertAt::after_last, 1);
  ASSERT_TRUE(plain_out) << plain_out.error();
  EXPECT_FALSE(fixture::is_encrypted(plain_out->bytes));
}

TEST(ProtectedEdit, RefusedWithoutTheDocumentsPassword) {
  testing::use_pinned_pdfium();
  const Bytes base = labelled("B", 2);
  const std::string refusal = "パスワード付きPDFです。先にパスワードを入力してください。";
  const Bytes locked = fixture::encrypt_pdf(base, "pw", "owner", fixture::Encryption::aes128);
  EXPECT_EQ(japanese_text(open_for_page_edit(locked, std::string()).error()), refusal);
  EXPECT_EQ(japanese_text(open_for_page_edit(locked, std::string("wrong")).error()),
            "PDFの復号に失敗しました（パスワードが違います）");
}

}  // namespace
}  // namespace velno
