// Page extraction with qpdf, and the page lists and file names around it.
#include <gtest/gtest.h>

#ifndef POINTERHOLDER_TRANSITION
// Defined before any qpdf header because qpdf reads this macro to set how its pointer-holder
// compatibility layer behaves.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/page_numbers.hpp"
#include "document/pdf_delete.hpp"
#include "document/pdf_extract.hpp"
#include "document_requests/extract_name.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::marked_pages;
using testing::page_marker;
using testing::pages_reached_from_elsewhere;
using testing::qpdf_checks;

// The document is written to memory. keep_unreferenced true keeps objects that nothing reaches,
// which lets a test plant an orphan object in a source file.
Bytes write(QPDF& pdf, bool keep_unreferenced = false) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setPreserveUnreferencedObjects(keep_unreferenced);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  // The writer's buffer is copied byte for byte into the returned vector.
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

void load(QPDF& pdf, const Bytes& bytes) {
  // Warnings are suppressed so that repairable damage in a fixture does not print during the
  // tests.
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("test", reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The document without its page `page`.
std::expected<Bytes, Message> deleted(const Bytes& pdf, std::uint32_t page) {
  // Deletes in current mode and drops the new current page, so deletion results can sit in the
  // same table as extraction results.
  auto out = delete_pages_by_mode(pdf, page, DeleteMode::current);
  if (!out) return std::unexpected(out.error());
  return std::move(out->bytes);
}

std::size_t page_count(const Bytes& bytes) {
  QPDF pdf;
  load(pdf, bytes);
  // Pages are counted by walking the page tree with qpdf, independently of the code under test.
  return QPDFPageDocumentHelper(pdf).getAllPages().size();
}

// Duplicates and zeros in the list are ignored, and pages come out in document order: {4, 4, 2}
// keeps pages 2 and 4, and {6, 0, 1} keeps pages 1 and 6.
TEST(Extraction, KeepsExactlyTheChosenPagesInDocumentOrder) {
  const Bytes six = marked_pages(6);
  struct Case {
    PageNumbers pages;
    std::vector<std::size_t> kept;
  } cases[] = {{{4, 4, 2}, {2, 4}}, {{6, 0, 1}, {1, 6}}, {{3}, {3}}};
  for (const Case& c : cases) {
    auto out = extract_pages(six, c.pages);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(page_count(*out), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_NE(fixture::page_content(*out, i).find(page_marker(c.kept[i])), std::string::npos);
    }
    EXPECT_TRUE(qpdf_checks(*out));
  }
  // A PageSpan is inclusive: {2, 5} keeps four pages, the first showing marker 2 and the last
  // marker 5.
  auto span = extract_pages(six, PageSpan{2, 5});
  ASSERT_TRUE(span) << span.error();
  ASSERT_EQ(page_count(*span), 4u);
  EXPECT_NE(fixture::page_content(*span, 0).find(page_marker(2)), std::string::npos);
  EXPECT_NE(fixture::page_content(*span, 3).find(page_marker(5)), std::string::npos);
}

TEST(Extraction, Refusals) {
  const Bytes six = marked_pages(6);
  const std::string junk = "not a PDF";
  // The allowed range in the message comes from the document's six pages.
  const std::string range = "ページ範囲が不正です（1〜6の範囲で指定してください）";
  EXPECT_EQ(japanese_text(extract_pages(six, PageNumbers{}).error()), "抽出ページが指定されていません。");
  // Keeping only "page 0" would delete every page.
  EXPECT_EQ(japanese_text(extract_pages(six, PageNumbers{0, 0}).error()), "抽出ページが指定されていません。");
  // A single page out of range refuses the whole list, even though page 2 alone would be valid.
  EXPECT_EQ(japanese_text(extract_pages(six, PageNumbers{2, 7}).error()), range);
  EXPECT_EQ(japanese_text(extract_pages(six, PageSpan{3, 9}).error()), range);
  // The whole 32-bit range is refused by the count, never listed.
  EXPECT_EQ(japanese_text(extract_pages(six, PageSpan{1, 4294967295u}).error()), range);
  EXPECT_EQ(japanese_text(extract_pages(fixture::make_blank_pdf(0), PageNumbers{1}).error()),
            "PDFにページがありません。");
  auto broken = extract_pages(Bytes(junk.begin(), junk.end()), PageNumbers{1});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(japanese_text(broken.error()).starts_with("PDFの解析に失敗しました: ")) << broken.error();
}

// The same fixture as the deletion test, with page 2 left out of the selection instead of deleted.
TEST(Extraction, LeftOutPagesLeaveNothingBehind) {
  const Bytes source = pages_reached_from_elsewhere();
  ASSERT_NE(testing::all_objects_text(source).find(page_marker(2)), std::string::npos);
  auto out = extract_pages(source, PageNumbers{1, 3});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(page_count(*out), 2u);
  const std::string left = testing::all_objects_text(*out);
  EXPECT_EQ(left.find(page_marker(2)), std::string::npos);
  EXPECT_EQ(left.find("FIELD-OF-PAGE-2"), std::string::npos);
  EXPECT_NE(left.find(page_marker(1)), std::string::npos);
  EXPECT_NE(left.find("To page 2"), std::string::npos);  // the entry stays, pointing nowhere
  EXPECT_TRUE(qpdf_checks(*out));
}

// A form's widgets, values and appearances go with the pages they are on,
// whether their fields are kids of others or not; a field with widgets on a
// kept page keeps those, its value and the appearances they use, and works.
TEST(Extraction, LeftOutPagesTakeTheirFormAlong) {
  // form_on_two_pages carries six widgets. Each case lists the texts that must vanish from the
  // written bytes, the texts that must stay, and the widget lines form_report must give.
  const Bytes form = testing::form_on_two_pages();
  using Texts = std::vector<std::string>;
  const Texts of_page_1 = {"(name)", "Alice", "AP-NAME", "AP-ADDRESS-1"};
  const Texts of_page_2 = {"AP-ADDRESS-2", "(salary)", "PRIVATE-SALARY-90000", "AP-SALARY",
                           "(group)", "(inner)", "INNER-OF-PAGE-2", "(note)", "NOTE-OF-PAGE-2",
                           "AP-NOTE"};
  // In the result the kept page is always page 1, so every widget line says p1. The address field
  // has a widget on each source page, so it appears in both lists.
  const Texts kept_1 = {"name p1 u:Alice", "address p1 u:Street 1"};
  const Texts kept_2 = {"address p1 u:Street 1", "salary p1 u:PRIVATE-SALARY-90000",
                        "group.inner p1 u:INNER-OF-PAGE-2", "note p1 u:NOTE-OF-PAGE-2"};
  const testing::FormReport whole = testing::form_report(form);
  ASSERT_EQ(whole.exit_code, 0) << whole.warnings;
  ASSERT_EQ(whole.widgets.size(), 6u);
  struct Case {
    const char* what;
    std::expected<Bytes, Message> out;
    const Texts& widgets;
    const Texts& gone;
    const Texts& stay;
  };
  // Extracting page 1 and deleting page 2 leave the same page, so they share expectations, and
  // likewise for page 2.
  const Case cases[] = {
      {"extract page 1", extract_pages(form, PageNumbers{1}), kept_1, of_page_2, of_page_1},
      {"extract page 2", extract_pages(form, PageNumbers{2}), kept_2, of_page_1, of_page_2},
      {"delete page 2", deleted(form, 2), kept_1, of_page_2, of_page_1},
      {"delete page 1", deleted(form, 1), kept_2, of_page_1, of_page_2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.out) << c.out.error();
    // The bytes are uncompressed so that text inside compressed streams can be searched.
    const std::string written = testing::uncompressed_bytes(*c.out);
    for (const std::string& text : c.gone) EXPECT_EQ(written.find(text), std::string::npos) << text;
    for (const std::string& text : c.stay) EXPECT_NE(written.find(text), std::string::npos) << text;
    // The appearance both address widgets use stays with the kept one.
    EXPECT_NE(written.find("AP-SHARED"), std::string::npos);
    const testing::FormReport report = testing::form_report(*c.out);
    EXPECT_EQ(report.exit_code, 0) << report.warnings;
    // Besides a zero exit code, the form report must raise no warnings at all.
    EXPECT_EQ(report.warnings, "");
    EXPECT_EQ(report.widgets, c.widgets);
    EXPECT_TRUE(qpdf_checks(*c.out));
  }
}

TEST(Extraction, EveryPageKeptWritesTheDocumentAsLoaded) {
  const Bytes base = marked_pages(2);
  QPDF pdf;
  load(pdf, base);
  // The new indirect object is reachable from nothing, and it survives in the source only because
  // write keeps unreferenced objects.
  pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Note (UNUSED-OBJECT) >>"));
  const Bytes source = write(pdf, true);
  // When every page is selected, the orphan object survives, so the document is written as loaded.
  // Extracting only page 2 drops it.
  auto all = extract_pages(source, PageNumbers{1, 2});
  ASSERT_TRUE(all) << all.error();
  EXPECT_NE(testing::all_objects_text(*all).find("UNUSED-OBJECT"), std::string::npos);
  auto some = extract_pages(source, PageNumbers{2});
  ASSERT_TRUE(some) << some.error();
  EXPECT_EQ(testing::all_objects_text(*some).find("UNUSED-OBJECT"), std::string::npos);
}

TEST(Extraction, EmptyContentOfAKeptPageIsDroppedWithoutDanglingReferences) {
  const Bytes source =
      fixture::make_pdf({{612, 792, 0, ""}, {612, 792, 0, "BT ET"}, {612, 792, 0, ""}});
  auto out = extract_pages(source, PageNumbers{1, 2});
  ASSERT_TRUE(out) << out.error();
  QPDF pdf;
  load(pdf, *out);
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  // The kept page with empty content loses its /Contents key entirely rather than pointing at a
  // stream that is gone, while page 2 keeps a real stream.
  EXPECT_FALSE(pages[0].getObjectHandle().hasKey("/Contents"));
  EXPECT_TRUE(pages[1].getObjectHandle().getKey("/Contents").isStream());
  EXPECT_TRUE(qpdf_checks(*out));
}

TEST(Extraction, KeptPagesKeepWhatTheyInherited) {
  // The size, rotation and fonts stand on the page tree, not on the pages.
  const Bytes base = marked_pages(3);
  QPDF pdf;
  load(pdf, base);
  QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  // The box, rotation and resources of the first page are moved onto the tree root, and every page
  // then loses its own copies.
  tree.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 300 500]"));
  tree.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
  tree.replaceKey("/Resources", pages[0].getObjectHandle().getKey("/Resources"));
  for (auto& page : pages) {
    for (const char* key : {"/MediaBox", "/Rotate", "/Resources"})
      page.getObjectHandle().removeKey(key);
  }
  auto out = extract_pages(write(pdf), PageNumbers{2});
  ASSERT_TRUE(out) << out.error();
  QPDF extracted;
  load(extracted, *out);
  auto kept = QPDFPageDocumentHelper(extracted).getAllPages();
  ASSERT_EQ(kept.size(), 1u);
  // getAttribute follows /Parent inheritance, so the extracted page passes whether the values now
  // sit on the page or on its new tree.
  EXPECT_EQ(kept[0].getAttribute("/MediaBox", false).unparseResolved(), "[ 0 0 300 500 ]");
  EXPECT_EQ(kept[0].getAttribute("/Rotate", false).getIntValue(), 90);
  EXPECT_TRUE(kept[0].getAttribute("/Resources", false).getKey("/Font").hasKey("/F1"));
  EXPECT_EQ(testing::page_rotations(*out), std::vector<int>{90});
}

// A default name is the prefix, the stem without its last extension (".PDF" included), and "_p"
// followed by the page or the smallest-to-largest range. Zeros and duplicates are ignored. A
// missing or empty name becomes "selected", and an empty page list drops the page part.
TEST(ExtractionNames, DefaultFileName) {
  struct Case {
    std::optional<std::string> name;
    PageNumbers pages;
    std::string expected;
  } cases[] = {
      {"report.pdf", {3}, "extract_report_p3.pdf"},
      {"report.pdf", {5, 2, 3, 4}, "extract_report_p2-5.pdf"},
      {std::nullopt, {1}, "extract_selected_p1.pdf"},
      {"archive.v2.pdf", {0, 7, 7}, "extract_archive.v2_p7.pdf"},
      {"notes", {}, "extract_notes.pdf"},
      {"", {2}, "extract_selected_p2.pdf"},
      {"資料.PDF", {1, 2}, "extract_資料_p1-2.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_default_file_name(c.name, c.pages, "extract_"), c.expected);
  }
  EXPECT_EQ(extract_default_file_name("a.pdf", PageSpan{2, 4294967295u}, "抽出_"),
            "抽出_a_p2-4294967295.pdf");
  EXPECT_EQ(extract_default_file_name("a.pdf", PageSpan{4, 4}, "抽出_"), "抽出_a_p4.pdf");
  // A name of 250 bytes, as long as a folder takes, proposes one that is
  // saved: its stem cut by whole characters to fit 255 bytes with the rest.
  const auto japanese = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "資";
    return text;
  };
  // "資" is 3 UTF-8 bytes, so 82 of them plus ".pdf" make 250 bytes. With "抽出_" (7 bytes) and
  // "_p2.pdf" (7), 80 characters give 254 bytes, and 81 would give 257. With "extract_" (8) and
  // "_p2-12.pdf" (10), 79 characters give exactly 255. An 80-character stem already fits and stays
  // whole.
  EXPECT_EQ(extract_default_file_name(japanese(82) + ".pdf", PageSpan{2, 2}, "抽出_"),
            "抽出_" + japanese(80) + "_p2.pdf");
  EXPECT_EQ(extract_default_file_name(japanese(82) + ".pdf", PageSpan{2, 12}, "extract_"),
            "extract_" + japanese(79) + "_p2-12.pdf");
  EXPECT_EQ(extract_default_file_name(japanese(80) + ".pdf", PageSpan{2, 2}, "抽出_"),
            "抽出_" + japanese(80) + "_p2.pdf");
}

TEST(ExtractionNames, PageLists) {
  // collect_nonzero_pages keeps order and duplicates and drops zeros. distinct_pages also drops
  // duplicates and sorts. collect_pages_not_in_set lists 1 to count outside the set and ignores
  // members past count, such as 9.
  EXPECT_EQ(collect_nonzero_pages(PageNumbers{0, 3, 0, 1, 3}), (PageNumbers{3, 1, 3}));
  EXPECT_EQ(distinct_pages(PageNumbers{0, 3, 0, 1, 3}), (PageNumbers{1, 3}));
  EXPECT_EQ(collect_pages_not_in_set(5, {2, 4, 9}), (PageNumbers{1, 3, 5}));
  EXPECT_EQ(collect_pages_not_in_set(0, {}), PageNumbers{});
  EXPECT_EQ(collect_pages_not_in_set(3, {1, 2, 3}), PageNumbers{});
}

}  // namespace
}  // namespace velno
