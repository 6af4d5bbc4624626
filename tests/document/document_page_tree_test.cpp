// Odd page trees: one nested far deeper than PDFium reads, and one page
// object listed many times, written by the tests themselves.
#include <gtest/gtest.h>

#include <functional>

#include "document/page_lists.hpp"
#include "document/pdf_delete.hpp"
#include "document/pdf_encrypt.hpp"
#include "document/pdf_extract.hpp"
#include "document/pdf_insert.hpp"
#include "document/pdf_merge.hpp"
#include "document_requests/pdf_rotate.hpp"
#include "document_support.hpp"
#include "i18n/i18n.hpp"
#include "i18n/wording.hpp"
#include "pdf_fixture.hpp"

namespace velno {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Outcome = std::expected<void, std::string>;

const std::string kTooDeep = "the page tree is nested more than 1024 levels deep";

template <class T>
Outcome outcome_of(const std::expected<T, std::string>& result) {
  if (result) return {};
  return std::unexpected(result.error());
}
// A message: the Japanese of its key with qpdf's words as its reason.
template <class T>
Outcome outcome_of(const std::expected<T, Message>& result) {
  if (result) return {};
  const std::vector<std::string> details = message_details(result.error());
  return std::unexpected(replace_placeholder(dict_lookup("ja", result.error().key).value_or(""), "detail",
                                             details.empty() ? "" : details.front()));
}

class PageTree : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_pinned_pdfium(); }
};

TEST_F(PageTree, ATreeDeeperThanPdfiumReadsIsRefusedByEveryOperation) {
  // qpdf's own walk of this tree overflows the stack.
  const Bytes deep = fixture::deep_page_tree(50'000);
  const Bytes plain = fixture::make_blank_pdf(2);
  const std::string parse = "PDFの解析に失敗しました: ";
  struct Case {
    const char* what;
    std::function<Outcome()> run;
    std::string prefix;
  } cases[] = {
      {"rotation",
       [&] {
         return outcome_of(rotate_pdf(testing::in_process_pdfium(), deep, std::nullopt, PageNumbers{1}, 90));
       },
       parse},
      {"every page's number",
       [&] {
         auto pages = document_page_numbers(deep);
         if (pages) return Outcome{};
         return Outcome(std::unexpect, "PDFの解析に失敗しました: " + pages.error().message);
       },
       parse},
      {"extraction", [&] { return outcome_of(extract_pages(deep, PageNumbers{1})); }, parse},
      {"deletion", [&] { return outcome_of(delete_pages_by_mode(deep, 1, DeleteMode::current)); },
       parse},
      {"insertion into it", [&] { return outcome_of(insert_pdf_pages(deep, plain, 1)); }, parse},
      {"insertion of it", [&] { return outcome_of(insert_pdf_pages(plain, deep, 1)); },
       "挿入するPDFの解析に失敗しました: "},
      {"protection", [&] { return outcome_of(encrypt_with_password(deep, std::nullopt, "pw")); },
       parse},
      {"merge",
       [&] {
         const MergeSource sources[] = {{"plain.pdf", plain}, {"deep.pdf", deep}};
         auto merged = join_pdf_documents(sources);
         if (merged) return Outcome{};
         EXPECT_EQ(merged.error().file_name, "deep.pdf");
         return Outcome(std::unexpect, "merge: " + merged.error().reason.detail);
       },
       "merge: "},
  };
  for (const Case& c : cases) {
    const Outcome result = c.run();
    ASSERT_FALSE(result) << c.what;
    EXPECT_TRUE(result.error().starts_with(c.prefix + kTooDeep)) << c.what << ": " << result.error();
  }
}

TEST_F(PageTree, TheLimitIsWherePdfiumStopsReading) {
  // The root and 1,023 nodes below it: PDFium reaches the deepest page, and so
  // may every operation. One node more and PDFium no longer reads that page.
  const Bytes deepest_read = fixture::deep_page_tree(1023);
  auto turned = rotate_pdf(testing::in_process_pdfium(), deepest_read, std::nullopt, PageNumbers{2}, 90);
  ASSERT_TRUE(turned) << turned.error();
  auto extracted = extract_pages(deepest_read, PageNumbers{2});
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_EQ(testing::page_rotations(*extracted), std::vector<int>{0});

  const Bytes one_more = fixture::deep_page_tree(1024);
  EXPECT_FALSE(rotate_pdf(testing::in_process_pdfium(), one_more, std::nullopt, PageNumbers{2}, 90));
  auto refused = extract_pages(one_more, PageNumbers{1});
  ASSERT_FALSE(refused);
  const std::vector<std::string> details = message_details(refused.error());
  ASSERT_FALSE(details.empty()) << refused.error();
  EXPECT_TRUE(details.front().starts_with(kTooDeep)) << refused.error();
}

TEST_F(PageTree, APageListedManyTimesTurnsOnce) {
  // Each listing used to turn the one page object again: 500 quarter turns came round to none.
  for (const std::size_t times : {std::size_t{2}, std::size_t{500}, std::size_t{5'000}}) {
    const Bytes listed = fixture::page_listed(times);
    auto rotated = rotate_pdf(testing::in_process_pdfium(), listed, std::nullopt, ChosenPages{true, {}}, 90);
    ASSERT_TRUE(rotated) << rotated.error();
    const std::vector<int> rotations = testing::page_rotations(*rotated);
    ASSERT_EQ(rotations.size(), times);
    EXPECT_EQ(rotations.front(), 90) << times;
    EXPECT_EQ(rotations.back(), 90) << times;
  }
  // Which listed pages are turned: one for each object, the first that shows it.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 5 0 R] /Count 4 >>"};
  for (int page = 0; page < 2; ++page) objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>");
  const Bytes mixed = fixture::pdf_from_objects(objects);
  EXPECT_EQ(pages_to_turn(mixed, {4, 3, 2, 1, 0, 9}), (PageNumbers{0, 1, 2, 9}));
  EXPECT_EQ(pages_to_turn(mixed, {3, 4}), (PageNumbers{3, 4}));
}

}  // namespace
}  // namespace velno
