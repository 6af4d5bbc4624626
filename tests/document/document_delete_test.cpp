// Page deletion: which pages each mode keeps, the new current page, the
// refusals, what deleted pages leave behind, and protected documents.
#include <gtest/gtest.h>

#include "document/pdf_delete.hpp"
#include "document_requests/document_operations.hpp"
#include "document_support.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kept = std::vector<std::size_t>;
using testing::marked_pages;
using testing::page_marker;

// The original page numbers of the pages left, in order.
Kept kept_pages(const Bytes& pdf, std::size_t original_count, const std::string& password = "") {
  Kept kept;
  // The last original number whose marker occurs in a page's content is recorded for that page,
  // and 0 if no marker is found, so a page that should not be there shows up as 0 in the
  // comparison.
  for (const std::string& content : testing::page_contents(pdf, password)) {
    std::size_t found = 0;
    for (std::size_t p = 1; p <= original_count; ++p) {
      if (content.find(page_marker(p)) != std::string::npos) found = p;
    }
    kept.push_back(found);
  }
  return kept;
}

// Each case gives the reported current page, the mode, the original pages expected to remain and
// the current page expected afterwards. For example, current 3 with after_current keeps pages 1 to
// 3 and leaves the current page at 3.
TEST(Deletion, KeptPagesAndCurrentPage) {
  const Bytes five = marked_pages(5);
  using M = DeleteMode;
  struct Case {
    std::uint32_t current;
    M mode;
    Kept kept;
    std::uint32_t new_current;
  } cases[] = {
      {3, M::current, {1, 2, 4, 5}, 3},  // the former page 4 takes its number
      {3, M::before_current, {3, 4, 5}, 1},
      {3, M::after_current, {1, 2, 3}, 3},
      {5, M::current, {1, 2, 3, 4}, 4},  // the new last page
      {5, M::before_current, {5}, 1},
      {9, M::current, {1, 2, 3, 4}, 4},  // past the end counts as the last page
      {9, M::before_current, {5}, 1},
      {0, M::current, {2, 3, 4, 5}, 1},  // none reported counts as page 1
      {0, M::after_current, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "current " << c.current << ", mode " << static_cast<int>(c.mode));
    auto out = delete_pages_by_mode(five, c.current, c.mode);
    ASSERT_TRUE(out) << out.error();
    // The original count is 5 because every case starts from the same five marked pages.
    EXPECT_EQ(kept_pages(out->bytes, 5), c.kept);
    EXPECT_EQ(out->current_page, c.new_current);
  }
}

// Each case asks a mode to remove nothing. after_current at page 5 or at 9 is refused, although 9
// is accepted with the current mode in the table above. before_current at page 1 or 0 is refused
// because 0 counts as page 1. A one-page document refuses every mode.
TEST(Deletion, Refusals) {
  using M = DeleteMode;
  const std::string only_one = "1ページしかないため削除できません。";
  const std::string none_before = "表示中のページより前が無いため削除できません。";
  const std::string none_after = "表示中のページより後ろが無いため削除できません。";
  const Bytes five = marked_pages(5);
  const Bytes one = marked_pages(1);
  struct Case {
    const Bytes& pdf;
    std::uint32_t current;
    M mode;
    std::string error;
  } cases[] = {
      {five, 5, M::after_current, none_after},
      {five, 9, M::after_current, none_after},
      {five, 1, M::before_current, none_before},
      {five, 0, M::before_current, none_before},
      {one, 1, M::current, only_one},
      {one, 1, M::before_current, none_before},
      {one, 1, M::after_current, none_after},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(japanese_text(delete_pages_by_mode(c.pdf, c.current, c.mode).error()), c.error)
        << "current " << c.current << ", mode " << static_cast<int>(c.mode);
  }
  // A document with no pages gets its own message, distinct from the one-page refusal.
  EXPECT_EQ(japanese_text(delete_pages_by_mode(fixture::make_blank_pdf(0), 1, M::current).error()),
            "PDFにページがありません。");
  const std::string junk = "not a PDF";
  // Only the prefix is compared, since the text after it carries the parser's own detail.
  EXPECT_TRUE(japanese_text(delete_pages_by_mode(Bytes(junk.begin(), junk.end()), 1, M::current).error())
                  .starts_with("PDFの解析に失敗しました: "));
}

// collect_range_except lists first through last without the skipped page. A skipped page outside
// the range changes nothing, and a one-page range whose page is skipped gives an empty list. The
// last case counts up to the largest 32-bit value and must end there without wrapping.
TEST(Deletion, RangeExcept) {
  EXPECT_EQ(collect_range_except(1, 5, 3), (PageNumbers{1, 2, 4, 5}));
  EXPECT_EQ(collect_range_except(1, 3, 7), (PageNumbers{1, 2, 3}));
  EXPECT_EQ(collect_range_except(2, 2, 2), PageNumbers{});
  EXPECT_EQ(collect_range_except(4294967294u, 4294967295u, 4294967294u), PageNumbers{4294967295u});
}

TEST(Deletion, DeletedPageLeavesNothingBehind) {
  const Bytes source = testing::pages_reached_from_elsewhere();
  // The marker is first shown to be present in the source, so its absence afterwards is due to the
  // deletion.
  ASSERT_NE(testing::all_objects_text(source).find(page_marker(2)), std::string::npos);
  auto out = delete_pages_by_mode(source, 2, DeleteMode::current);
  ASSERT_TRUE(out) << out.error();
  const std::string left = testing::all_objects_text(out->bytes);
  EXPECT_EQ(left.find(page_marker(2)), std::string::npos);
  EXPECT_EQ(left.find("FIELD-OF-PAGE-2"), std::string::npos);
  EXPECT_NE(left.find(page_marker(3)), std::string::npos);
  // Page 2's own field text and marker must vanish, while page 3 and the outline entry's title
  // remain.
  EXPECT_NE(left.find("To page 2"),
            std::string::npos);  // the outline entry stays, pointing nowhere
  // The result must also pass qpdf's structural check.
  EXPECT_TRUE(testing::qpdf_checks(out->bytes));
}

// The document is encrypted with user password "pw" and RC4 128. Deleting page 2 through the
// pdfium-backed path must keep it encrypted, so it does not open without a password. With "pw",
// pages 1 and 3 remain, and the current page 2 is the former page 3.
TEST(Deletion, ProtectedDocumentStaysProtected) {
  testing::use_pinned_pdfium();
  const Bytes locked =
      fixture::encrypt_pdf(marked_pages(3), "pw", "owner", fixture::Encryption::rc4_128);
  auto out = delete_document_pages(testing::in_process_pdfium(), locked, std::string("pw"), 2, DeleteMode::current);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(fixture::is_encrypted(out->bytes));
  EXPECT_FALSE(testing::pdfium_opens(out->bytes, std::nullopt));
  EXPECT_EQ(kept_pages(out->bytes, 3, "pw"), (Kept{1, 3}));
  EXPECT_EQ(out->current_page, 2u);
}

}  // namespace
}  // namespace velno
