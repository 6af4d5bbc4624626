// Joining PDF files with qpdf, read back with qpdf, pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <functional>
#include <regex>

#include "document/merging.hpp"
#include "document/pdf_merge.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::run_tool;
using testing::TempPdf;

// The text each fixture page draws: the file's letter followed by the 1-based page number, e.g.
// file "B", page 3 gives MARK-B3; tests look for it in content streams and in extracted text to
// tell which source page landed where.
std::string marker(const std::string& file, std::size_t page) {
  return "MARK-" + file + std::to_string(page);
}

// `count` pages of 612 × 792 points, each showing its marker, e.g. MARK-A1.
Bytes marked(const std::string& file, std::size_t count) {
  // Pages are counted from 1 so the markers read A1, A2 and so on.
  std::vector<fixture::Page> pages;
  for (std::size_t p = 1; p <= count; ++p) {
    // 612 × 792 points is US letter, which pdfinfo reports as "612 x 792 pts (letter)"; the stream
    // writes the marker with font /F1 at 12 points from (20, 50), so pdftotext can only find it
    // while /F1 is reachable from the page's resources.
    pages.push_back({612, 792, 0, "BT /F1 12 Tf 20 50 Td (" + marker(file, p) + ") Tj ET"});
  }
  return fixture::make_pdf(pages);
}

// Warnings are silenced so qpdf's remarks about the hand-built inputs stay out of the test log;
// "test" is only the name qpdf gives the input in its messages, and qpdf reads from the caller's
// buffer, so `bytes` must outlive `pdf`.
void load(QPDF& pdf, const Bytes& bytes) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("test", reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Serialises the whole document with QPDFWriter's default settings into memory and copies the
// buffer into a vector of its own, so the result no longer depends on the writer.
Bytes write(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
}

// The document after `change` has had its way with it.
Bytes edited(const Bytes& bytes, const std::function<void(QPDF&)>& change) {
  QPDF pdf;
  load(pdf, bytes);
  change(pdf);
  return write(pdf);
}

// The pages moved under an intermediate node that holds their media box,
// rotation and resources, which the pages themselves no longer have.
Bytes nested(const Bytes& bytes, const std::string& media_box, int rotate) {
  // Builds root → middle → pages: the root keeps its /Count but gets a single kid, so a reader
  // finds each page's box, rotation and font only by walking up through the middle node; e.g. "[0
  // 0 300 400]" and 90 make every page 300 × 400 points turned by 90 degrees.
  return edited(bytes, [&](QPDF& pdf) {
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = root.getKey("/Kids");
    // Only the first page's resources are moved up; the marked pages all draw with /F1, so that
    // one dictionary serves every page.
    QPDFObjectHandle resources = kids.getArrayItem(0).getKey("/Resources");
    // Made indirect so the pages' /Parent keys and the root's /Kids can all point at the same
    // object.
    QPDFObjectHandle middle = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Pages /MediaBox " + media_box + " /Rotate " + std::to_string(rotate) + " >>"));
    middle.replaceKey("/Resources", resources);
    middle.replaceKey("/Parent", root);
    // The middle node takes over the existing /Kids array and, since it holds every page, the
    // root's /Count.
    middle.replaceKey("/Kids", kids);
    middle.replaceKey("/Count", root.getKey("/Count"));
    // Without removing these keys the pages would keep their own values and nothing would be
    // inherited; each /Parent must name the middle node for a reader to walk up to it.
    for (QPDFObjectHandle page : kids.aitems()) {
      page.removeKey("/MediaBox");
      page.removeKey("/Rotate");
      page.removeKey("/Resources");
      page.replaceKey("/Parent", middle);
    }
    // The root's only kid is now the middle node.
    QPDFObjectHandle top = QPDFObjectHandle::newArray();
    top.appendItem(middle);
    root.replaceKey("/Kids", top);
  });
}

// Pointers let a case table name one fixture several times, as when a form is merged after itself.
std::vector<MergeSource> sources(const std::vector<std::pair<std::string, const Bytes*>>& files) {
  std::vector<MergeSource> list;
  for (const auto& [name, bytes] : files) list.push_back({name, *bytes});
  return list;
}

// On failure the test records a non-fatal failure with the translated reason and gets an empty
// result, so later checks on it fail too instead of the test stopping here.
Bytes merged(const std::vector<std::pair<std::string, const Bytes*>>& files) {
  auto result = join_pdf_documents(sources(files));
  if (!result) {
    ADD_FAILURE() << "merge failed: " << word(merge_failure_message(result.error()));
    return {};
  }
  return *result;
}

// Gives the failure message in the language last set, or "(merged)" when the merge succeeds, so an
// unexpected success shows as a plain mismatch in EXPECT_EQ.
std::string failure_of(const std::vector<std::pair<std::string, const Bytes*>>& files) {
  auto result = join_pdf_documents(sources(files));
  if (result) return "(merged)";
  return word(merge_failure_message(result.error()));
}

// One line of pdfinfo's per-page report, e.g. "size: 300 x 400 pts" or "rot: 90".
std::vector<std::string> pdfinfo_pages(const Bytes& pdf, const std::string& field) {
  // -f 1 -l 999 makes pdfinfo print lines for each page; the regex keeps what follows "Page N
  // field:", e.g. "Page    2 size: 500 x 200 pts" gives "500 x 200 pts", in page order.
  TempPdf file(pdf);
  const auto run = run_tool({"pdfinfo", "-f", "1", "-l", "999", file.path});
  std::vector<std::string> values;
  const std::regex line("Page +[0-9]+ " + field + ": +([^\n]*)");
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), line), end; it != end; ++it) {
    values.push_back((*it)[1]);
  }
  return values;
}

// Runs pdftotext on the single 1-based page `page`; "-" sends the text to standard output, which
// run_tool collects.
std::string page_text(const Bytes& pdf, int page) {
  TempPdf file(pdf);
  const std::string n = std::to_string(page);
  return run_tool({"pdftotext", "-f", n, "-l", n, file.path, "-"}).output;
}

// qpdf --check exits non-zero on errors and also on warnings, so either fails the test with qpdf's
// report attached.
void expect_qpdf_check_passes(const Bytes& pdf) {
  TempPdf file(pdf);
  const auto run = run_tool({"qpdf", "--check", file.path});
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

class MergeDocuments : public ::testing::Test {
 protected:
  // The expected failure messages below are the Japanese wordings; the Failures test switches to
  // English for its last check.
  void SetUp() override { set_language("ja"); }
};

TEST_F(MergeDocuments, PagesFollowInListOrderUnderTheFirstFilesRoot) {
  // The two catalogs differ in /Lang, and only the second has /PageMode, so the result shows whose
  // catalog it kept.
  const Bytes a = edited(marked("A", 2), [](QPDF& pdf) {
    pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("ja"));
  });
  const Bytes b = edited(marked("B", 3), [](QPDF& pdf) {
    pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("fr"));
    pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
  });
  const Bytes out = merged({{"a.pdf", &a}, {"b.pdf", &b}});
  // Two pages of A, then three of B, in list order.
  ASSERT_EQ(fixture::page_count(out), 5);
  const std::vector<std::string> order{"A1", "A2", "B1", "B2", "B3"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    // page_content counts pages from 0.
    EXPECT_NE(fixture::page_content(out, i).find("MARK-" + order[i]), std::string::npos) << i;
  }

  QPDF pdf;
  load(pdf, out);
  // The pages must form one flat list directly under the result's root, with each /Parent naming
  // that root.
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  EXPECT_EQ(root.getKey("/Count").getIntValue(), 5);
  ASSERT_EQ(root.getKey("/Kids").getArrayNItems(), 5);
  for (QPDFObjectHandle kid : root.getKey("/Kids").aitems()) {
    EXPECT_EQ(kid.getKey("/Parent").getObjGen(), root.getObjGen());
  }
  // The first file's catalog, and nothing of the second's.
  EXPECT_EQ(pdf.getRoot().getKey("/Lang").getUTF8Value(), "ja");
  // Nothing of the second file's catalog may be carried over.
  EXPECT_FALSE(pdf.getRoot().hasKey("/PageMode"));
  // Objects numbered 1..n.
  std::vector<int> numbers;
  // The numbers must run 1..n without gaps, e.g. twelve objects numbered 1 to 12; a gap or a
  // repeat fails from the first index where it shows.
  for (QPDFObjectHandle object : pdf.getAllObjects()) numbers.push_back(object.getObjectID());
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i + 1));
  expect_qpdf_check_passes(out);
}

TEST_F(MergeDocuments, PagesKeepWhatTheyInheritedFromAnIntermediateNode) {
  // One 300 × 400 page turned 90 degrees, then two 500 × 200 pages turned 180 degrees, all
  // inherited from a middle node.
  const Bytes a = nested(marked("A", 1), "[0 0 300 400]", 90);
  const Bytes b = nested(marked("B", 2), "[0 0 500 200]", 180);
  const Bytes out = merged({{"a.pdf", &a}, {"b.pdf", &b}});
  EXPECT_EQ(pdfinfo_pages(out, "size"),
            (std::vector<std::string>{"300 x 400 pts", "500 x 200 pts", "500 x 200 pts"}));
  EXPECT_EQ(pdfinfo_pages(out, "rot"), (std::vector<std::string>{"90", "180", "180"}));
  // The text needs the font of the inherited resources.
  EXPECT_NE(page_text(out, 1).find("MARK-A1"), std::string::npos);
  // Page 3 of the result is B's second page.
  EXPECT_NE(page_text(out, 3).find("MARK-B2"), std::string::npos);
  expect_qpdf_check_passes(out);
}

// Pages of a file without any media box take the one on the first file's
// root, and the first file's own pages keep it.
TEST_F(MergeDocuments, PagesWithoutAMediaBoxTakeTheFirstFilesRootBox) {
  // base has one page whose box sits only on its root; none has two pages with no box anywhere;
  // c's letter page keeps its own box.
  const Bytes base = testing::pages_with_root_media_box(1, "[0 0 300 400]");
  const Bytes none = testing::pages_without_media_box(2);
  const Bytes a4 = marked("C", 1);
  // 1 + 2 + 1 pages: the first three get base's root box, the fourth stays letter.
  const Bytes out = merged({{"base.pdf", &base}, {"none.pdf", &none}, {"c.pdf", &a4}});
  EXPECT_EQ(pdfinfo_pages(out, "size"),
            (std::vector<std::string>{"300 x 400 pts", "300 x 400 pts", "300 x 400 pts",
                                      "612 x 792 pts (letter)"}));
  expect_qpdf_check_passes(out);
}

// Every file's form fields join the result's form, each widget reachable
// from /AcroForm, names that clash with earlier files' renamed as qpdf
// renames them, and a field with widgets on two pages still one field.
TEST_F(MergeDocuments, FormFieldsOfEveryFileJoinTheResultsForm) {
  const Bytes plain = marked("A", 1);
  const Bytes form = testing::form_pages();
  using Widgets = std::vector<std::string>;
  // The form fixture alone: a "name" widget on page 1 and an "address" field with widgets on pages
  // 1 and 2, each listed with its value as form_report prints it.
  const Widgets first = {"name p1 u:Alice", "address p1 u:Street 1", "address p2 u:Street 1"};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const Bytes*>> files;
    Widgets widgets;
  };
  // In each case the widgets move by the number of pages in front of them, e.g. after one plain
  // page p1 becomes p2; the second copy of the form gets field names ending in +1.
  const Case cases[] = {
      {"a form after a plain file",
       {{"a.pdf", &plain}, {"form.pdf", &form}},
       {"name p2 u:Alice", "address p2 u:Street 1", "address p3 u:Street 1"}},
      {"a form after itself",
       {{"form.pdf", &form}, {"form.pdf", &form}},
       {"name p1 u:Alice", "address p1 u:Street 1", "address p2 u:Street 1", "name+1 p3 u:Alice",
        "address+1 p3 u:Street 1", "address+1 p4 u:Street 1"}},
      {"two forms after a plain file",
       {{"a.pdf", &plain}, {"form.pdf", &form}, {"form.pdf", &form}},
       {"name p2 u:Alice", "address p2 u:Street 1", "address p3 u:Street 1", "name+1 p4 u:Alice",
        "address+1 p4 u:Street 1", "address+1 p5 u:Street 1"}},
  };
  // Checks the fixture first, so a change to it shows here rather than as a wrong widget list in
  // every case.
  ASSERT_EQ(testing::form_report(form).widgets, first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes out = merged(c.files);
    const testing::FormReport report = testing::form_report(out);
    EXPECT_EQ(report.exit_code, 0) << report.warnings;
    EXPECT_EQ(report.warnings, "");
    EXPECT_EQ(report.widgets, c.widgets);
    // The report must find the need-appearances flag set on the result's form.
    EXPECT_TRUE(report.need_appearances);
    expect_qpdf_check_passes(out);
  }
}

TEST_F(MergeDocuments, LinksBetweenThePagesOfAFileKeepTheirTargets) {
  // Page 1 of B links to its page 3, and page 3 back to page 1.
  const Bytes b = edited(marked("B", 3), [](QPDF& pdf) {
    // B's three pages, counted from 0.
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Puts on page `from` a single link annotation whose explicit destination is [target page
    // /Fit], replacing any /Annots the page had.
    auto link = [&](std::size_t from, std::size_t to) {
      QPDFObjectHandle annot = pdf.makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] >>"));
      QPDFObjectHandle dest = QPDFObjectHandle::newArray();
      dest.appendItem(pages[to].getObjectHandle());
      dest.appendItem(QPDFObjectHandle::newName("/Fit"));
      annot.replaceKey("/Dest", dest);
      QPDFObjectHandle annots = QPDFObjectHandle::newArray();
      annots.appendItem(annot);
      pages[from].getObjectHandle().replaceKey("/Annots", annots);
    };
    link(0, 2);
    link(2, 0);
  });
  const Bytes a = marked("A", 2);
  // After A's two pages, B's pages sit at indexes 2, 3 and 4, so the link on its first page must
  // now point at index 4 and the link on its third page at index 2.
  const Bytes out = merged({{"a.pdf", &a}, {"b.pdf", &b}});
  QPDF pdf;
  load(pdf, out);
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(pages.size(), 5u);
  // The page object that the first annotation of page `page` links to.
  auto target = [&](std::size_t page) {
    return pages[page]
        .getObjectHandle()
        .getKey("/Annots")
        .getArrayItem(0)
        .getKey("/Dest")
        .getArrayItem(0);
  };
  EXPECT_EQ(target(2).getObjGen(), pages[4].getObjectHandle().getObjGen());
  EXPECT_EQ(target(4).getObjGen(), pages[2].getObjectHandle().getObjGen());
}

// Each file's labels stand where its pages land; a file without labels is
// numbered by its pages' places in the result.
TEST_F(MergeDocuments, PageLabelsOfEveryFileMoveWithItsPages) {
  // Replaces the catalog's /PageLabels with the parsed dictionary.
  const auto labelled = [](const Bytes& pdf, const std::string& labels) {
    return edited(pdf, [&](QPDF& document) {
      document.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse(labels));
    });
  };
  // i, ii, A-1; then c, d.
  const Bytes a = labelled(marked("A", 3), "<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >>");
  const Bytes b = marked("B", 2);
  // Lowercase letters starting at 3, so its two pages read c and d.
  const Bytes c = labelled(marked("C", 2), "<< /Nums [0 << /S /a /St 3 >>] >>");
  using Ranges = std::vector<std::string>;
  // /Nums pairs a 0-based start page with a style: a's pages 0 and 1 are lowercase roman, and page
  // 2 is decimal with prefix "A-"; each range reads start page, style, prefix if any and first
  // number, as page_label_ranges prints them.
  ASSERT_EQ(testing::page_label_ranges(a), (Ranges{"0 /r 1", "2 /D u:A- 1"}));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const Bytes*>> files;
    Ranges ranges;
  };
  // In the first case the unlabelled b gets "3 /D 4", so its pages read 4 and 5, their places in
  // the result; in the second, a's ranges move by b's two pages; with no labels anywhere the
  // result has none.
  const Case cases[] = {
      {"the first and the third labelled",
       {{"a.pdf", &a}, {"b.pdf", &b}, {"c.pdf", &c}},
       {"0 /r 1", "2 /D u:A- 1", "3 /D 4", "5 /a 3"}},
      {"only a later file labelled", {{"b.pdf", &b}, {"a.pdf", &a}}, {"0 /D 1", "2 /r 1", "4 /D u:A- 1"}},
      {"none labelled", {{"b.pdf", &b}, {"b.pdf", &b}}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const Bytes out = merged(test.files);
    EXPECT_EQ(testing::page_label_ranges(out), test.ranges);
    expect_qpdf_check_passes(out);
  }
}

TEST_F(MergeDocuments, EmptyContentStreamsLeaveNoReferenceBehind) {
  // B's page gets a /Contents array whose first stream is empty, followed by its original
  // /Contents as it stands.
  const Bytes b = edited(marked("B", 1), [](QPDF& pdf) {
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle();
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    contents.appendItem(QPDFObjectHandle::newStream(&pdf, ""));
    contents.appendItem(page.getKey("/Contents"));
    page.replaceKey("/Contents", contents);
  });
  const Bytes a = marked("A", 1);
  const Bytes out = merged({{"a.pdf", &a}, {"b.pdf", &b}});
  QPDF pdf;
  load(pdf, out);
  // The result's second page is B's; only the non-empty stream may remain in its array, and the
  // marker must still be extracted.
  QPDFObjectHandle contents =
      QPDFPageDocumentHelper(pdf).getAllPages()[1].getObjectHandle().getKey("/Contents");
  ASSERT_TRUE(contents.isArray());
  ASSERT_EQ(contents.getArrayNItems(), 1);
  EXPECT_TRUE(contents.getArrayItem(0).isStream());
  EXPECT_NE(page_text(out, 2).find("MARK-B1"), std::string::npos);
  expect_qpdf_check_passes(out);
}

TEST_F(MergeDocuments, ProtectedFiles) {
  const Bytes a = marked("A", 1);
  // Opens only with user password "secret" and is encrypted with AES-256, so the merge cannot read
  // it.
  const Bytes locked =
      fixture::encrypt_pdf(marked("B", 1), "secret", "owner", fixture::Encryption::aes256);
  // The failure uses the parse-failure wording and names the locked file at the end, whether that
  // file comes first or second.
  EXPECT_TRUE(failure_of({{"a.pdf", &a}, {"locked.pdf", &locked}})
                  .starts_with("PDFの解析に失敗しました: "));
  EXPECT_TRUE(failure_of({{"a.pdf", &a}, {"locked.pdf", &locked}}).ends_with(" (locked.pdf)"));
  EXPECT_TRUE(failure_of({{"locked.pdf", &locked}, {"a.pdf", &a}}).ends_with(" (locked.pdf)"));
  // One that the empty password opens is read decrypted.
  const Bytes open = fixture::encrypt_pdf(marked("B", 1), "", "owner", fixture::Encryption::aes128);
  const Bytes out = merged({{"a.pdf", &a}, {"open.pdf", &open}});
  EXPECT_NE(page_text(out, 2).find("MARK-B1"), std::string::npos);
}

TEST_F(MergeDocuments, Failures) {
  const Bytes a = marked("A", 2);
  const std::string text = "not a pdf at all";
  const Bytes broken(text.begin(), text.end());
  // shallowCopy makes the catalog hold its page tree as a direct dictionary instead of a reference
  // to it.
  const Bytes direct_pages = edited(a, [](QPDF& pdf) {
    QPDFObjectHandle root = pdf.getRoot();
    root.replaceKey("/Pages", root.getKey("/Pages").shallowCopy());
  });
  // A page tree with an empty /Kids array and /Count 0.
  const Bytes no_pages = edited(a, [](QPDF& pdf) {
    QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray());
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(0));
  });
  // An empty list is refused with its own message.
  EXPECT_EQ(failure_of({}), "結合するPDFファイルを追加してください。");
  // The parser's own text varies, so only the prefix and the file name in parentheses are pinned.
  EXPECT_TRUE(std::regex_match(failure_of({{"a.pdf", &a}, {"broken.pdf", &broken}}),
                               std::regex("PDFの解析に失敗しました: .+ \\(broken\\.pdf\\)")));
  // Before any other file is read.
  EXPECT_EQ(failure_of({{"d.pdf", &direct_pages}, {"broken.pdf", &broken}}),
            "PDFの形式が不正です（Pages参照が見つかりません）");
  // The empty file is named whatever its place in the list.
  EXPECT_EQ(failure_of({{"a.pdf", &a}, {"empty.pdf", &no_pages}}),
            "PDFにページがありません: empty.pdf");
  EXPECT_EQ(failure_of({{"empty.pdf", &no_pages}, {"a.pdf", &a}}),
            "PDFにページがありません: empty.pdf");
  // The same failure in English begins with the English parse-failure wording.
  set_language("en");
  EXPECT_TRUE(
      failure_of({{"a.pdf", &a}, {"broken.pdf", &broken}}).starts_with("Failed to parse PDF: "));
}

TEST_F(MergeDocuments, OneFileIsWrittenWithItsPagesUnderTheRoot) {
  // A single file whose two pages inherit their 300 × 400 box from a middle node, not turned.
  const Bytes a = nested(marked("A", 2), "[0 0 300 400]", 0);
  const Bytes out = merged({{"a.pdf", &a}});
  QPDF pdf;
  load(pdf, out);
  // Even with one file, both pages sit directly under the root's /Kids and keep the inherited box.
  EXPECT_EQ(pdf.getRoot().getKey("/Pages").getKey("/Kids").getArrayNItems(), 2);
  EXPECT_EQ(pdfinfo_pages(out, "size"),
            (std::vector<std::string>{"300 x 400 pts", "300 x 400 pts"}));
}

}  // namespace
}  // namespace velno
