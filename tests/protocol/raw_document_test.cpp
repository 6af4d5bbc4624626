/*
 * Tests the raw-document route and the byte-range parser behind it. parse_range_header is first
 * checked alone against a table of header values and sizes. Then get_pdf sends requests through
 * handle_protocol_request for a DocumentState that holds either bytes in memory or a file path.
 * expect_range_answer checks each answer's status, Content-Range, body slice and exact header
 * order. The same kRangeCases table runs against both sources, so memory and file must answer
 * alike. The Failures test covers a missing document, paths that cannot be opened, and empty
 * documents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../engine/pdf_fixture.hpp"
#include "app/protocol/byte_range.hpp"
#include "app/protocol/page_server.hpp"
#include "response_text.hpp"
#include "velno_request/pdfium_routes.hpp"

namespace velno {
namespace {

using fixture::make_temp_dir;
using fixture::write_file;

TEST(RangeHeader, Parsing) {
  using Range = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    std::string_view value;
    std::uint64_t total;
    Range range;
  };
  // The two rows with total 0 differ. "bytes=0-" has no byte to start at and is refused. The
  // suffix "-5" parses to the empty span 0..0, which the route then answers with 416 (see
  // Failures).
  const Case cases[] = {
      {"bytes=0-", 1000, std::pair{0u, 1000u}},
      {"bytes=-500", 1000, std::pair{500u, 1000u}},
      {"bytes=-2000", 1000, std::pair{0u, 1000u}},
      {"bytes=999-999", 1000, std::pair{999u, 1000u}},
      {"bytes=0-1000", 1000, std::pair{0u, 1000u}},  // a last byte at the size is the last byte
      {"bytes=0-18446744073709551615", 1000, std::pair{0u, 1000u}},
      {"bytes=+1-+2", 1000, std::pair{1u, 3u}},
      {" \tbytes=1-2\xE3\x80\x80", 1000, std::pair{1u, 3u}},  // Unicode white space trimmed
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=5-2", 1000, std::nullopt},
      {"bytes=0-1,5-6", 1000, std::nullopt},
      {"Bytes=0-1", 1000, std::nullopt},
      {"bytes=-0", 1000, std::nullopt},
      {"bytes=", 1000, std::nullopt},
      {"bytes=-", 1000, std::nullopt},
      {"bytes=+-1", 1000, std::nullopt},
      {"bytes= 0-1", 1000, std::nullopt},
      {"", 1000, std::nullopt},
      {"bytes=0-18446744073709551616", 1000, std::nullopt},
      {"bytes=0-", 0, std::nullopt},
      {"bytes=-5", 0, std::pair{0u, 0u}},
  };
  for (const auto& c : cases) {
    // The table has no case names, so the header text labels each failure.
    EXPECT_EQ(parse_range_header(c.value, c.total), c.range) << c.value;
  }
}

// The pattern is i*7 taken modulo 256, for example byte 40 is 280 mod 256 = 24. Because 7 is odd,
// the pattern repeats only every 256 bytes. A body copied from an offset shifted by less than that
// fails the std::equal comparison.
std::vector<std::uint8_t> thousand_bytes() {
  std::vector<std::uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

// A Range header is added only when one is given. So std::nullopt tests the request without the
// header, which is kept apart from an empty header value (that one gives 416). The method can be
// overridden to send POST or HEAD.
Response get_pdf(DocumentState& state, std::optional<std::string> range, std::string method = "GET") {
  HeaderList headers;
  if (range) headers.emplace_back("Range", *range);
  return handle_protocol_request(state, request_from_uri(std::move(method), "velno://localhost/pdf?t=1", headers));
}

// A content_range of nullopt means the header must be absent. `first` and `length` select the
// slice of the source bytes the body must equal.
struct RangeCase {
  std::optional<std::string> range;
  std::uint16_t status;
  std::optional<std::string> content_range;
  std::size_t first;  // body = bytes first..first+length
  std::size_t length;
};

const RangeCase kRangeCases[] = {
    {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
    {"bytes=-500", 206, "bytes 500-999/1000", 500, 500},
    {"bytes=-2000", 206, "bytes 0-999/1000", 0, 1000},
    {"bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
    {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
    {"bytes=0-18446744073709551615", 206, "bytes 0-999/1000", 0, 1000},
    {"bytes=1000-", 416, "bytes */1000", 0, 0},
    {"bytes=5-2", 416, "bytes */1000", 0, 0},
    {"bytes=0-1,5-6", 416, "bytes */1000", 0, 0},
    {"Bytes=0-1", 416, "bytes */1000", 0, 0},
    {"bytes=-0", 416, "bytes */1000", 0, 0},
    {"bytes=", 416, "bytes */1000", 0, 0},
    {"", 416, "bytes */1000", 0, 0},
    {"bytes=0-99999999999999999999999", 416, "bytes */1000", 0, 0},
    {"bytes=0-\xC3\xA9", 200, std::nullopt, 0, 1000},  // not visible ASCII: no range
    {std::nullopt, 200, std::nullopt, 0, 1000},
};

void expect_range_answer(const Response& response, const RangeCase& c, const std::vector<std::uint8_t>& bytes) {
  const std::string label = c.range.value_or("(none)");
  // These ASSERTs return only from this helper, so the calling loop goes on to the next case.
  // Checking the size before std::equal keeps that comparison inside the source vector.
  ASSERT_EQ(response.status, c.status) << label;
  EXPECT_EQ(response.header("content-range"), c.content_range) << label;
  const auto body = response.body_bytes();
  ASSERT_EQ(body.size(), c.length) << label;
  EXPECT_TRUE(std::equal(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.first))) << label;
  // Header names are compared as an ordered list, so adding a header or changing the order fails.
  // Only 206 has both content-range and content-length. A 200 has no content-range, and a 416 has
  // content-range but no content-length.
  std::vector<std::string> names;
  for (const auto& header : response.headers) names.push_back(header.first);
  if (c.status == 206) {
    EXPECT_EQ(names, (std::vector<std::string>{"content-type", "accept-ranges", "content-range",
                                               "content-length", "content-disposition"}));
    EXPECT_EQ(response.header("content-length"), std::to_string(c.length));
  } else if (c.status == 200) {
    EXPECT_EQ(names, (std::vector<std::string>{"content-type", "accept-ranges", "content-length",
                                               "content-disposition"}));
  } else {
    EXPECT_EQ(names, (std::vector<std::string>{"content-type", "accept-ranges", "content-range",
                                               "content-disposition"}));
  }
  EXPECT_EQ(response.header("content-type"), "application/pdf");
}

// The path names a file that does not exist. Every expected answer therefore shows that the bytes
// in memory were used.
TEST(RawDocument, RangesFromMemory) {
  DocumentState state;
  state.bytes = thousand_bytes();
  state.path = "/nonexistent/deleted.pdf";  // the bytes in memory win
  for (const auto& c : kRangeCases) expect_range_answer(get_pdf(state, c.range), c, *state.bytes);
}

// The same table runs against a real file, which must give the same statuses and slices as the
// copy in memory.
TEST(RawDocument, RangesFromFile) {
  const auto dir = make_temp_dir("raw");
  const auto bytes = thousand_bytes();
  write_file(dir / "doc.pdf", bytes);
  DocumentState state;
  state.path = dir / "doc.pdf";
  for (const auto& c : kRangeCases) expect_range_answer(get_pdf(state, c.range), c, bytes);
  std::filesystem::remove_all(dir);
}

// Methods other than GET get the full document too. HEAD still carries the 1000 body bytes at this
// layer.
TEST(RawDocument, EveryMethodIsAnsweredAlike) {
  DocumentState state;
  state.bytes = thousand_bytes();
  for (const char* method : {"POST", "HEAD"}) {
    const Response response = get_pdf(state, std::nullopt, method);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body_bytes().size(), 1000u);
  }
}

// Bodies are matched by prefix only, because the text after "PDF open failed: " for a missing file
// comes from the system error. A 416 for the empty file reports a total of 0. Other non-200 errors
// must be plain UTF-8 text.
TEST(RawDocument, Failures) {
  const auto dir = make_temp_dir("raw-fail");
  write_file(dir / "empty.pdf", {});
  struct Case {
    std::optional<std::filesystem::path> path;
    std::optional<std::string> range;
    std::uint16_t status;
    std::string body_start;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 404, "No PDF loaded"},
      {dir / "missing.pdf", std::nullopt, 404, "PDF open failed: "},
      // A folder is not opened at all (the FIFO and device cases: special_files_test).
      {dir, std::nullopt, 404, "PDF open failed: not a regular file"},
      // A range that finds no bytes is unsatisfiable, not a 206 with nothing in it.
      {dir / "empty.pdf", std::string("bytes=-5"), 416, ""},
      {dir / "empty.pdf", std::nullopt, 200, ""},
  };
  for (const auto& c : cases) {
    DocumentState state;
    state.path = c.path;
    const Response response = get_pdf(state, c.range);
    const auto body = response.body_bytes();
    const std::string text(body.begin(), body.end());
    EXPECT_EQ(response.status, c.status) << text;
    EXPECT_TRUE(text.starts_with(c.body_start)) << text;
    if (c.status == 416) {
      EXPECT_EQ(response.header("content-range"), "bytes */0");
    } else if (c.status != 200) {
      EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    }
  }
  // An empty vector in memory still counts as a loaded document. A suffix range on it gives 416,
  // not the 404 "No PDF loaded".
  DocumentState in_memory;
  in_memory.bytes = std::vector<std::uint8_t>{};
  EXPECT_EQ(get_pdf(in_memory, "bytes=-5").status, 416);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velno
