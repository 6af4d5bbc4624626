// Page labels after extraction, deletion and insertion: every page shows the
// label it showed before.
#include <gtest/gtest.h>

#include "document/pdf_delete.hpp"
#include "document/pdf_extract.hpp"
#include "document/pdf_insert.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Ranges = std::vector<std::string>;
using testing::marked_pages;
using testing::page_label_ranges;
using testing::with_page_labels;

// Ranges as page_label_ranges gives them: "{first page from 0} {style} [prefix] {start}".
// Cover, i, ii, 1, 2.
const char* const kManual = "<< /Nums [0 << /P (Cover) >> 1 << /S /r >> 3 << /S /D >>] >>";
//
const char* const kAppendix = "<< /Nums [0 << /S /D /P (A-) >>] >>";

// Keeps only the bytes of a deletion result, so it fits the table beside extraction results.
std::expected<Bytes, Message> without_page(const Bytes& pdf, std::uint32_t current, DeleteMode mode) {
  auto out = delete_pages_by_mode(pdf, current, mode);
  if (!out) return std::unexpected(out.error());
  return std::move(out->bytes);
}

// The same for insertion, where position is the page number the inserted pages start at.
std::expected<Bytes, Message> inserted(const Bytes& base, const Bytes& other, std::uint32_t position) {
  auto out = insert_pdf_pages(base, other, position);
  if (!out) return std::unexpected(out.error());
  return std::move(out->bytes);
}

// The manual's six original labels are Cover, i, ii, 1 and 2. Expected ranges index pages from 0
// in the result. For example, extracting pages 3 and 4 gives "0 /r 2", so the first kept page
// still shows ii.
TEST(PageLabels, FollowThePagesThroughEveryEdit) {
  const Bytes manual = with_page_labels(marked_pages(5), kManual);
  const Bytes appendix = with_page_labels(marked_pages(2), kAppendix);
  const Bytes plain = marked_pages(5);
  const Bytes two_plain = marked_pages(2);
  // The fixture itself is checked first, so that a failure below points at an edit rather than at
  // the input.
  ASSERT_EQ(page_label_ranges(manual), (Ranges{"0 - u:Cover 1", "1 /r 1", "3 /D 1"}));
  struct Case {
    const char* what;
    std::expected<Bytes, Message> out;
    Ranges ranges;
  };
  // Pages without labels are numbered by their new places. Inserting the appendix into a plain
  // file at 3 moves the base's third page to index 4, so it is labelled 5, as in "4 /D 5".
  const Case cases[] = {
      {"extract 1, 2", extract_pages(manual, PageSpan{4, 5}), {"0 /D 1"}},
      {"extract ii, 1", extract_pages(manual, PageSpan{3, 4}), {"0 /r 2", "1 /D 1"}},
      {"extract i, 2 (a gap)", extract_pages(manual, PageNumbers{2, 5}), {"0 /r 1", "1 /D 2"}},
      {"extract every page", extract_pages(manual, PageSpan{1, 5}),
       {"0 - u:Cover 1", "1 /r 1", "3 /D 1"}},
      {"delete the cover", without_page(manual, 1, DeleteMode::current), {"0 /r 1", "2 /D 1"}},
      {"delete ii", without_page(manual, 3, DeleteMode::current),
       {"0 - u:Cover 1", "1 /r 1", "2 /D 1"}},
      {"delete what comes before 1", without_page(manual, 4, DeleteMode::before_current),
       {"0 /D 1"}},
      {"delete what comes after i", without_page(manual, 2, DeleteMode::after_current),
       {"0 - u:Cover 1", "1 /r 1"}},
      {"insert a labelled file before 1", inserted(manual, appendix, 4),
       {"0 - u:Cover 1", "1 /r 1", "3 /D u:A- 1", "5 /D 1"}},
      {"insert a labelled file first", inserted(manual, appendix, 1),
       {"0 /D u:A- 1", "2 - u:Cover 1", "3 /r 1", "5 /D 1"}},
      // A file without labels: its pages numbered by their places.
      {"insert a plain file after the last", inserted(manual, two_plain, 6),
       {"0 - u:Cover 1", "1 /r 1", "3 /D 1", "5 /D 6"}},
      {"insert a labelled file into a plain one", inserted(plain, appendix, 3),
       {"0 /D 1", "2 /D u:A- 1", "4 /D 5"}},
      // Neither labelled: none written.
      {"extract from a plain file", extract_pages(plain, PageSpan{2, 3}), {}},
      {"delete from a plain file", without_page(plain, 2, DeleteMode::current), {}},
      {"insert a plain file into a plain one", inserted(plain, two_plain, 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.out) << c.out.error();
    // Each result must give exactly the expected ranges, none when the list is empty, and must
    // also pass qpdf's check.
    EXPECT_EQ(page_label_ranges(*c.out), c.ranges);
    EXPECT_TRUE(testing::qpdf_checks(*c.out));
  }
}

}  // namespace
}  // namespace velno
