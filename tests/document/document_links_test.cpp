// Links of pages copied by a merge or an insertion, read back with qpdf (its
// JSON, or for a long chain its library): a chain of pages each linking to
// the next, and links that name their destinations.
#include <gtest/gtest.h>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <map>

#include "document/merging.hpp"
#include "document/pdf_insert.hpp"
#include "document/pdf_merge.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Targets = std::vector<std::vector<int>>;

Bytes merge_of(const std::vector<const Bytes*>& files) {
  std::vector<MergeSource> sources;
  for (const Bytes* file : files) sources.push_back({"file.pdf", *file});
  auto merged = join_pdf_documents(sources);
  if (!merged) {
    ADD_FAILURE() << "merge failed: " << word(merge_failure_message(merged.error()));
    return {};
  }
  return std::move(*merged);
}

Bytes insertion_of(const Bytes& base, const Bytes& inserted, std::uint32_t position) {
  auto result = insert_pdf_pages(base, inserted, position);
  if (!result) {
    ADD_FAILURE() << "insertion failed: " << result.error();
    return {};
  }
  return std::move(result->bytes);
}

// The page (from 1) that each page's first link leads to, 0 for none, read
// with qpdf: a chain this long is read in a moment this way (its JSON takes
// long to parse in a sanitizer build).
std::vector<int> first_link_targets(const Bytes& pdf) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("result", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
  std::map<QPDFObjGen, int> number;
  for (const QPDFPageObjectHelper& page : pages) {
    number.emplace(page.getObjectHandle().getObjGen(), static_cast<int>(number.size()) + 1);
  }
  std::vector<int> targets;
  for (QPDFPageObjectHelper page : pages) {
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    QPDFObjectHandle dest = annots.isArray() && annots.getArrayNItems() > 0
                                ? annots.getArrayItem(0).getKey("/Dest")
                                : QPDFObjectHandle::newNull();
    auto found = dest.isArray() && dest.getArrayNItems() > 0
                     ? number.find(dest.getArrayItem(0).getObjGen())
                     : number.end();
    targets.push_back(found == number.end() ? 0 : found->second);
  }
  return targets;
}

// A document copying pages walked from each page through its link into the
// next one, so that a long enough chain overflowed the stack.
TEST(CopiedLinks, ALongChainOfLinkedPagesIsMergedAndInsertedWithEveryLink) {
#if defined(__SANITIZE_ADDRESS__)
  // A third of the chain takes as long under the sanitizers; the copy that
  // walked along the chain overflowed the stack at 20,000 pages already.
  constexpr int kPages = 20'000;
#else
  constexpr int kPages = 60'000;
#endif
  const Bytes chain = fixture::linked_pages(kPages);
  const Bytes base = fixture::make_blank_pdf(2);
  struct Case {
    const char* what;
    std::function<Bytes()> run;
    int first;  // where the chain's first page lands
  } cases[] = {
      {"merge after another file", [&] { return merge_of({&base, &chain}); }, 3},
      {"insertion between two pages", [&] { return insertion_of(base, chain, 2); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> targets = first_link_targets(c.run());
    ASSERT_EQ(targets.size(), static_cast<std::size_t>(kPages + 2));
    int wrong = 0;
    for (int i = 0; i < kPages; ++i) {
      const int expected = c.first + (i + 1) % kPages;
      if (targets[static_cast<std::size_t>(c.first - 1 + i)] != expected && ++wrong <= 3) {
        ADD_FAILURE() << "page " << c.first + i << " of the result leads to "
                      << targets[static_cast<std::size_t>(c.first - 1 + i)];
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Three pages whose links name their destinations: page 1 the string
// (Three) of the /Names /Dests tree, page 2 the name /One of the catalog's
// /Dests, page 3 a /GoTo action to (Two), whose value is a dictionary, and a
// link to (Elsewhere), which the tree has only when `elsewhere` is set (as
// page 2). With `form`, the document has an (empty) interactive form, so that
// its annotations are copied as form annotations are.
Bytes named_links(bool elsewhere, bool form = false) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [";
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] ";
  const std::string names = std::string(elsewhere ? "(Elsewhere) [4 0 R /Fit] " : "") +
                            "(Three) 10 0 R (Two) << /D [4 0 R /XYZ 0 300 0] >>";
  return fixture::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R /Dests 9 0 R /Names << /Dests << /Names [" + names +
          "] >> >>" + (form ? " /AcroForm << /Fields [] >>" : "") + " >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      page + "6 0 R] >>",
      page + "7 0 R] >>",
      page + "8 0 R 11 0 R] >>",
      link + "/Dest (Three) >>",
      link + "/Dest /One >>",
      link + "/A << /S /GoTo /D (Two) >> >>",
      "<< /One [3 0 R /Fit] >>",
      "[5 0 R /Fit]",
      link + "/Dest (Elsewhere) >>",
  });
}

// Every link that led somewhere in its own file leads to the same page in
// the result; one whose name its file does not define leads nowhere, not to
// a page the first document names alike.
TEST(CopiedLinks, NamedDestinationsLeadToTheCopiesOfTheirPages) {
  const Bytes with_elsewhere = named_links(true);
  const Bytes without = named_links(false);
  const Bytes form = named_links(false, true);
  const Bytes plain = fixture::make_blank_pdf(1);
  const Bytes chain = fixture::linked_pages(3);
  ASSERT_EQ(testing::link_targets(with_elsewhere), (Targets{{3}, {1}, {2, 2}}));
  ASSERT_EQ(testing::link_targets(without), (Targets{{3}, {1}, {2, 0}}));
  struct Case {
    const char* what;
    std::function<Bytes()> run;
    Targets targets;
  } cases[] = {
      {"merge", [&] { return merge_of({&with_elsewhere, &plain, &without, &chain}); },
       {{3}, {1}, {2, 2}, {}, {7}, {5}, {6, 0}, {9}, {10}, {8}}},
      {"merge of a form", [&] { return merge_of({&with_elsewhere, &form}); },
       {{3}, {1}, {2, 2}, {6}, {4}, {5, 0}}},
      // Inserted pages 2-4 between the base's pages 1 and 2.
      {"insertion", [&] { return insertion_of(with_elsewhere, without, 2); },
       {{6}, {4}, {2}, {3, 0}, {1}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes out = c.run();
    EXPECT_EQ(testing::link_targets(out), c.targets);
    EXPECT_TRUE(testing::qpdf_checks(out));
  }
}

}  // namespace
}  // namespace velno
