/*
 * Checks parse_page_list three ways: texts it accepts, compared as whole PageList values; texts it
 * refuses, compared by their exact error text; and numbers(), which expands a parsed list for a
 * given page count.
 */
#include "harness/page_list.hpp"

#include <gtest/gtest.h>

namespace velno::doc {
namespace {

using Pages = std::vector<std::uint32_t>;

// Spaces around "all", around items and around a dash are ignored, and the largest uint32_t is
// still a valid page number.
TEST(PageList, ParsesListsAndRanges) {
  const struct {
    const char* text;
    PageList list;
  } cases[] = {
      {"all", {true, {}}},
      {" all ", {true, {}}},
      {"7", {false, {{7, 7}}}},
      {"1,3-5", {false, {{1, 1}, {3, 5}}}},
      {"5, 2 - 3 ,5", {false, {{5, 5}, {2, 3}, {5, 5}}}},  // order and repeats kept
      {"4-4", {false, {{4, 4}}}},
      {"1-4294967295", {false, {{1, 4294967295u}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_page_list(c.text), c.list) << c.text;
}

TEST(PageList, RefusesWhatIsNoPageList) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no pages given"},
      {"  ", "no pages given"},
      {"0", "pages are numbered from 1: \"0\""},
      {"2-0", "pages are numbered from 1: \"2-0\""},
      {"5-3", "range runs backwards: \"5-3\""},
      {"1,,2", "not a page number or range: \"\""},
      {"1,", "not a page number or range: \"\""},
      {"-5", "not a page number or range: \"-5\""},
      {"3-", "not a page number or range: \"3-\""},
      {"1-2-3", "not a page number or range: \"1-2-3\""},
      {"+2", "not a page number or range: \"+2\""},
      {"two", "not a page number or range: \"two\""},
      {"ALL", "not a page number or range: \"ALL\""},
      {"4294967296", "page number too large: \"4294967296\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_list(c.text);
    // ASSERT ends the case here, so error() is never read from a successful result.
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

// Every text here parses, so the result is dereferenced without a check. Single numbers are kept
// even past the page count, but a range past it stops at the first number beyond the count: "6-9"
// with three pages gives just 6.
TEST(PageList, NumbersForADocument) {
  const struct {
    const char* text;
    std::uint32_t count;
    Pages numbers;
  } cases[] = {
      {"all", 3, {1, 2, 3}},
      {"all", 0, {}},
      {"3,1-2,3", 5, {3, 1, 2, 3}},
      {"2-4", 3, {2, 3, 4}},               // past the end: the first number past it
      {"7", 3, {7}},
      {"6-9", 3, {6}},
      {"1-4294967295", 2, {1, 2, 3}},      // no list of four billion pages
      {"4294967295", 65535, {4294967295u}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_page_list(c.text)->numbers(c.count), c.numbers) << c.text;
}

}  // namespace
}  // namespace velno::doc
